// Deleting a preset on a freedesktop.org desktop: the trash folders and
// their info files, as a file manager expects them.

#include "PresetTestSupport.h"

#include <cstdlib>
#include <regex>
#include <sys/stat.h>

using namespace PresetTest;

namespace
{
using PresetManager = PresetFixture;
} // namespace

namespace
{
// The header has to be the first non-blank line. Otherwise the result is empty, each key reads as
// an empty string, and the caller's comparisons fail.
juce::StringPairArray readTrashInfo (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();

    juce::StringPairArray entries;
    if (lines.isEmpty() || lines[0] != "[Trash Info]")
        return entries;
    // Splitting at the first equals sign keeps later ones in the value: "Path=/a=b" gives the key
    // Path and the value /a=b.
    for (int i = 1; i < lines.size(); ++i)
        entries.set (lines[i].upToFirstOccurrenceOf ("=", false, false), lines[i].fromFirstOccurrenceOf ("=", false, false));
    return entries;
}

// Restores an environment variable when the test is done with it.
struct ScopedEnvironment
{
    // An empty value unsets the variable. The old value is copied because setenv may invalidate
    // the pointer getenv returned, while the name is only pointed to and must outlive the object.
    ScopedEnvironment (const char* variableName, const juce::String& value)
        : name (variableName), hadValue (std::getenv (variableName) != nullptr),
          previous (hadValue ? std::getenv (variableName) : "")
    {
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    bool hadValue;
    std::string previous;
};
} // namespace

TEST_F (PresetManager, DeleteMovesTheFileIntoAFreshTrashWithItsInfo)
{
    // Both the explicit data folder and the default one when it is unset.
    const juce::File dataHomes[] = { testHome().getChildFile ("elsewhere"), {} };
    for (const auto& dataHome : dataHomes)
    {
        SCOPED_TRACE (dataHome.getFullPathName());
        const ScopedEnvironment environment ("XDG_DATA_HOME", dataHome.getFullPathName());
        // The empty File has an empty path, so the second round unsets the variable and expects
        // the trash under .local/share in the test home.
        const auto trash = (dataHome == juce::File() ? testHome().getChildFile (".local/share") : dataHome).getChildFile ("Trash");
        // The names and the folder mode checked below depend on the trash being created in this
        // round.
        ASSERT_FALSE (trash.exists());

        const juce::String name = juce::CharPointer_UTF8 ("Fat Lead \xc3\xa9%");
        // Both passes delete the same preset name, so the second finds it taken in the trash and
        // has to get .2 before the extension.
        for (const auto* trashedName : { "Fat Lead \xc3\xa9%.fxp", "Fat Lead \xc3\xa9%.2.fxp" })
        {
            manager.savePreset (name);
            const auto original = presetFile (name);
            const auto content = original.loadFileAsString();
            // DeletionDate holds whole seconds: a deletion at 10:00:05.9 is written as 10:00:05,
            // before the real moment, so the lower bound needs slack.
            const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);

            manager.deletePreset (name);

            EXPECT_FALSE (original.exists());
            EXPECT_EQ (manager.getCurrentPreset(), "");
            const auto trashed = trash.getChildFile ("files").getChildFile (juce::CharPointer_UTF8 (trashedName));
            ASSERT_TRUE (trashed.existsAsFile()) << trashed.getFullPathName();
            EXPECT_EQ (trashed.loadFileAsString(), content);

            const auto info = readTrashInfo (trash.getChildFile ("info").getChildFile (trashed.getFileName() + ".trashinfo"));
            const auto folder = presetFolder().getFullPathName().replace (" ", "%20");
            // Path names the place the preset came from, without the .2 even in the second pass.
            // Escaping works on UTF-8 bytes, so the accented letter becomes %C3%A9 and the percent
            // sign %25.
            EXPECT_EQ (info["Path"], folder + "/Fat%20Lead%20%C3%A9%25.fxp");

            const auto date = info["DeletionDate"];
            EXPECT_TRUE (std::regex_match (date.toStdString(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << date;
            // juce::Time counts months from zero, so "03" becomes 2, and the final true reads the
            // fields as local time.
            const juce::Time deleted (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                      date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                      date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
            EXPECT_GE (deleted, before);
            EXPECT_LE (deleted, juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2));
        }

        struct stat folderStat
        {
        };
        ASSERT_EQ (stat (trash.getFullPathName().toRawUTF8(), &folderStat), 0);
        // The mask drops the file type bits from st_mode; 0700 leaves access to the owner alone.
        EXPECT_EQ (folderStat.st_mode & 0777, 0700u);
    }
}

TEST_F (PresetManager, DeletingAMissingPresetKeepsTheCurrentName)
{
    manager.savePreset ("Current");
    manager.deletePreset ("Gone");
    EXPECT_EQ (manager.getCurrentPreset(), "Current");
    EXPECT_TRUE (presetFile ("Current").existsAsFile());
    EXPECT_FALSE (trashFolder().getChildFile ("files").exists() && trashFolder().getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

TEST_F (PresetManager, AFailedMoveToTheTrashKeepsFileAndName)
{
    // A trash on another file system cannot take the file by renaming it.
    const juce::File otherDevice ("/dev/shm");
    struct stat homeStat
    {
    }, otherStat {};
    // Equal device numbers mean a rename would succeed and there would be no failure to observe.
    // The numbers are read only after both stat calls have worked.
    if (stat (testHome().getFullPathName().toRawUTF8(), &homeStat) != 0 || stat (otherDevice.getFullPathName().toRawUTF8(), &otherStat) != 0 || homeStat.st_dev == otherStat.st_dev)
        GTEST_SKIP() << "no second file system to put the trash on";

    const auto dataHome = otherDevice.getNonexistentChildFile ("snarlix-test-data", "");
    const ScopedEnvironment environment ("XDG_DATA_HOME", dataHome.getFullPathName());

    manager.savePreset ("Stays");
    manager.deletePreset ("Stays");

    EXPECT_TRUE (presetFile ("Stays").existsAsFile());
    EXPECT_EQ (manager.getCurrentPreset(), "Stays");
    // An info file left behind would describe something the trash does not hold. A folder that was
    // never created also counts as zero.
    EXPECT_EQ (dataHome.getChildFile ("Trash/info").getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (dataHome.getChildFile ("Trash/files").getNumberOfChildFiles (juce::File::findFiles), 0);
    (void) dataHome.deleteRecursively();
}
