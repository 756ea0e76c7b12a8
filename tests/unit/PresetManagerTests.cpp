/*
 * Checks saving, loading, listing, stepping through and deleting presets, using real files in a
 * folder and a manager that belongs to an audio processor. A test first puts files or parameter
 * values in place, then calls the manager, then compares the live parameters, the current name and
 * the files with what it expects. Two suites are driven by tables: one holds starting points for
 * next and previous, the other holds inputs that must change nothing. The current name is kept
 * with the parameter tree, so several tests also read it back after that tree has been replaced.
 */
#include "PresetTestSupport.h"

#include <algorithm>

using namespace PresetTest;

namespace
{
using PresetManager = PresetFixture;
} // namespace

TEST_F (PresetManager, SaveWritesTheWholeTreeUnderItsName)
{
    setParameter (ParamIDs::tone, 1.5f);
    setParameter (ParamIDs::mode, 2.0f);
    manager.savePreset ("Fat Lead");

    EXPECT_EQ (manager.getCurrentPreset(), "Fat Lead");
    const auto file = presetFile ("Fat Lead");
    ASSERT_TRUE (file.existsAsFile());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // Looked for in the raw text because an XML parser turns line ends into plain newlines, so the
    // parsed tree could not show them.
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName (Snarlix::treeType));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Fat Lead");
    EXPECT_EQ (xml->getStringAttribute ("version"), SNARLIX_VERSION_STRING);
    // Counts the root's children, so a save that drops or adds one fails here even though only two
    // are looked up by id below.
    EXPECT_EQ (xml->getNumChildElements(), 6);
    const auto* tone = xml->getChildByAttribute ("id", ParamIDs::tone);
    ASSERT_NE (tone, nullptr);
    EXPECT_FLOAT_EQ ((float) tone->getDoubleAttribute ("value"), 1.5f);
    const auto* mode = xml->getChildByAttribute ("id", ParamIDs::mode);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getIntAttribute ("value"), 2);
}

TEST_F (PresetManager, SavingUnderAnExistingNameReplacesThatFile)
{
    setParameter (ParamIDs::tone, 1.2f);
    manager.savePreset ("Same");
    setParameter (ParamIDs::tone, 1.8f);
    manager.savePreset ("Same");

    EXPECT_EQ (manager.getAllPresets(), juce::StringArray ("Same"));
    // A third value, neither 1.2 nor 1.8: if the load did nothing, tone would stay at 1.0 instead
    // of passing with the leftover 1.8.
    setParameter (ParamIDs::tone, 1.0f);
    manager.loadPreset ("Same");
    EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.8f);
}

TEST_F (PresetManager, LoadReplacesTheTreeAndTakesTheFileName)
{
    // The name inside the file differs from the file's own name, so the checks below can tell
    // which of the two the manager takes.
    ASSERT_TRUE (presetFile ("Warm").replaceWithText (presetXml ("Old Name", 1.7f, 2)));

    manager.loadPreset ("Warm");

    EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.7f);
    EXPECT_FLOAT_EQ (parameter (ParamIDs::mode), 2.0f);
    EXPECT_EQ (manager.getCurrentPreset(), "Warm");
    EXPECT_EQ (storedName(), juce::var ("Warm"));

    // The name stays bound to the new tree: a later save names that tree.
    manager.savePreset ("Warmer");
    EXPECT_EQ (storedName(), juce::var ("Warmer"));
}

TEST_F (PresetManager, ListsOnlyPresetFilesDirectlyInTheFolder)
{
    writePreset ("Alpha", 1.1f);
    // The inner dot must survive when the extension is removed: cutting at the first dot would
    // list this preset as "Lead".
    writePreset ("Lead.Clean", 1.3f);
    // On POSIX systems JUCE counts a path that starts with "~" as absolute, so joining this name
    // to the folder as a plain child path would lead elsewhere.
    writePreset ("~Tilde", 1.4f);
    ASSERT_TRUE (presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    // Contains ".fxp" but does not end in it, so a search for the extension anywhere in the name
    // would wrongly list it.
    ASSERT_TRUE (presetFolder().getChildFile ("Alpha.fxp.bak").replaceWithText (presetXml ("x", 1.0f)));
    ASSERT_TRUE (presetFolder().getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (presetFolder().getChildFile ("Sub").getChildFile ("Inner.fxp").replaceWithText (presetXml ("x", 1.0f)));
    // A directory with the preset extension: its name matches, so only a check for real files
    // keeps it out of the list.
    ASSERT_TRUE (presetFolder().getChildFile ("Folder.fxp").createDirectory());

    EXPECT_EQ (sorted (manager.getAllPresets()), juce::StringArray ("Alpha", "Lead.Clean", "~Tilde"));

    // Every listed name loads, whatever dots or leading characters it has.
    for (const auto& [name, tone] : { std::pair<const char*, float> { "Lead.Clean", 1.3f }, { "~Tilde", 1.4f } })
    {
        SCOPED_TRACE (name);
        manager.loadPreset (name);
        EXPECT_EQ (manager.getCurrentPreset(), name);
        EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), tone);
    }
}

TEST_F (PresetManager, ListsAndStepsInNameOrderWhateverTheLetterCase)
{
    // Made in a shuffled order, so neither the order of creation nor the
    // file system's own listing order can pass for name order.
    for (const auto* name : { "gamma", "Echo", "alpha", "ZULU", "Delta", "beta", "zeta", "Charlie", "delta two" })
        writePreset (name, 1.5f);
    // Comparing by character code would put the capitals first, "Charlie" ahead of "alpha".
    // "Delta" comes before "delta two" because, letter case aside, it is the start of the longer
    // name.
    const juce::StringArray inNameOrder { "alpha", "beta", "Charlie", "Delta", "delta two", "Echo", "gamma", "zeta", "ZULU" };

    EXPECT_EQ (manager.getAllPresets(), inNameOrder);

    // From no current preset, " >" walks the list from its first name and
    // wraps; "< " walks it backwards from its last.
    for (const bool forward : { true, false })
    {
        SCOPED_TRACE (forward ? "next" : "previous");
        setCurrentName ("");
        juce::StringArray visited;
        // One step more than there are names: nine names give ten steps, and the tenth must wrap
        // to the name visited first.
        for (int i = 0; i <= inNameOrder.size(); ++i)
        {
            const int index = forward ? manager.loadNextPreset() : manager.loadPreviousPreset();
            EXPECT_EQ (manager.getCurrentPreset(), inNameOrder[index]);
            visited.add (manager.getCurrentPreset());
        }
        auto expected = inNameOrder;
        if (! forward)
            std::reverse (expected.begin(), expected.end());
        // Added after the reversal, so the wrapped name is "alpha" going forward and "ZULU" going
        // backwards.
        expected.add (expected[0]);
        EXPECT_EQ (visited, expected);
    }

#if ! JUCE_WINDOWS
    // Names that differ only in letter case can both exist here; they
    // keep one order, capitals first, whatever the listing gives.
    writePreset ("Beta", 1.5f);
    writePreset ("BETA", 1.5f);
    // Names equal but for case are ordered by character code: "BETA" precedes "Beta" because E
    // sorts before e, and "Beta" precedes "beta" because B sorts before b.
    EXPECT_EQ (manager.getAllPresets().joinIntoString ("|"), "alpha|BETA|Beta|beta|Charlie|Delta|delta two|Echo|gamma|zeta|ZULU");
#endif
}

//==============================================================================
// Stepping works on positions in the manager's list (in name order); the
// expectations are positions in that list.
namespace
{
// Used both for a current name that has no position in the list and for the index returned when
// there is nothing to step to.
constexpr int none = -1;

struct StepCase
{
    const char* label;
    std::vector<const char*> presets;
    // The current name: a position in the listing, or a literal name.
    int currentPosition;
    // When this is nullptr the name is taken from the listing at currentPosition. An empty string
    // is a real value here and means no current preset.
    const char* currentName;
    bool upperCaseCurrent;
    int expectedNext;
    int expectedPrevious;
};

// The match on the current name is exact. With "BETA" current, "Beta" is not found, so next gives
// 0 and previous gives 2, as with no current preset; a match would give 2 and 0.
const StepCase stepCases[] = {
    { "middle", { "Alpha", "Beta", "Gamma" }, 1, nullptr, false, 2, 0 },
    { "last wraps forward", { "Alpha", "Beta", "Gamma" }, 2, nullptr, false, 0, 1 },
    { "first wraps back", { "Alpha", "Beta", "Gamma" }, 0, nullptr, false, 1, 2 },
    { "no current preset", { "Alpha", "Beta", "Gamma" }, none, "", false, 0, 2 },
    { "current not in list", { "Alpha", "Beta", "Gamma" }, none, "Delta", false, 0, 2 },
    { "current differs in case", { "Alpha", "Beta", "Gamma" }, 1, nullptr, true, 0, 2 },
    { "one preset, current", { "Solo" }, 0, nullptr, false, 0, 0 },
    { "one preset, none current", { "Solo" }, none, "", false, 0, 0 },
    { "no presets", {}, none, "Kept", false, none, none },
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside the type.
// Without it a failure would show the row as raw bytes.
void PrintTo (const StepCase& c, std::ostream* os)
{
    *os << c.label;
}

class PresetStepping : public PresetFixture,
                       public testing::WithParamInterface<StepCase>
{
};
} // namespace

TEST_P (PresetStepping, NextAndPreviousWrapAroundTheListing)
{
    const auto& c = GetParam();
    std::map<juce::String, float> toneOf;
    float tone = 1.1f;
    for (const auto* name : c.presets)
    {
        writePreset (name, tone);
        // Keyed by name, not position, because the row's order need not be the listing's. Each
        // preset gets its own tone (about 1.1, 1.2, 1.3), so the tone shows which one was loaded.
        toneOf[name] = tone;
        tone += 0.1f;
    }

    const auto listing = manager.getAllPresets();
    // Must stop the test on a mismatch, because positions from the table index this listing below.
    ASSERT_EQ (listing.size(), (int) c.presets.size());

    juce::String current = c.currentName != nullptr ? juce::String (c.currentName) : listing[c.currentPosition];
    if (c.upperCaseCurrent)
        current = current.toUpperCase();

    for (const bool forward : { true, false })
    {
        SCOPED_TRACE (forward ? "next" : "previous");
        // Set again for each direction, since the forward step has already moved the name and the
        // tone. 1.95 is a tone that no preset here holds, so a step that loads nothing shows.
        setCurrentName (current);
        setParameter (ParamIDs::tone, 1.95f);

        const int index = forward ? manager.loadNextPreset() : manager.loadPreviousPreset();
        const int expected = forward ? c.expectedNext : c.expectedPrevious;
        EXPECT_EQ (index, expected);

        if (expected == none)
        {
            EXPECT_EQ (manager.getCurrentPreset(), current);
            EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.95f);
        }
        else
        {
            EXPECT_EQ (manager.getCurrentPreset(), listing[expected]);
            EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), toneOf[listing[expected]]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (PresetManager, PresetStepping, testing::ValuesIn (stepCases),
                          caseName<StepCase>);

//==============================================================================
// Inputs that must leave everything as it was: the parameters, the current
// name and every file on the account.
namespace
{
struct NoOpCase
{
    const char* label;
    const char* name;
    const char* filePath; // relative to the preset folder; nullptr for none
    // With a filePath, nullptr here means a valid preset is written there, while an empty string
    // means a file with no content.
    const char* content;
    // Load always; delete where no preset file of that name exists; save
    // only for names that must never become a file.
    bool tryDelete;
    bool trySave;
};

// The parameters are complete and only the closing root tag is missing. This string and the next
// must be defined before the table and never changed, because its rows keep raw pointers into
// their text.
const juce::String cutOff = presetXml ("Cut", 1.9f).upToLastOccurrenceOf ("</Parameters>", false, false);
const juce::String foreignRoot = presetXml ("Foreign", 1.9f, 1, "Other");

// For names that must be refused, filePath is where the name plus ".fxp" would lead: "." gives
// "..fxp", ".." gives "...fxp" and "../x" gives a file beside the folder.
const NoOpCase noOpCases[] = {
    { "missing file", "Missing", nullptr, nullptr, true, false },
    { "empty name", "", nullptr, nullptr, true, true },
    { "empty file", "Empty", "Empty.fxp", "", false, false },
    { "not xml", "Text", "Text.fxp", "just some words", false, false },
    { "malformed", "Broken", "Broken.fxp", "<Parameters presetName=\"x\"><PARAM id=\"TONE\" value=", false, false },
    { "cut off before the closing tag", "Cut", "Cut.fxp", cutOff.toRawUTF8(), false, false },
    { "foreign root", "Foreign", "Foreign.fxp", foreignRoot.toRawUTF8(), false, false },
    { "parent reference", "../x", "../x.fxp", nullptr, true, true },
    { "sub-folder", "a/b", "a/b.fxp", nullptr, true, true },
    { "backslash", "a\\b", "a\\b.fxp", nullptr, true, true },
    { "dot", ".", "..fxp", nullptr, true, true },
    { "dot dot", "..", "...fxp", nullptr, true, true },
    { "absolute path", "/tmp/snarlix-absolute", nullptr, nullptr, true, true },
};

void PrintTo (const NoOpCase& c, std::ostream* os)
{
    *os << c.label;
}

class PresetNoOp : public PresetFixture,
                   public testing::WithParamInterface<NoOpCase>
{
};
} // namespace

TEST_P (PresetNoOp, ChangesNothing)
{
    const auto& c = GetParam();
    if (c.filePath != nullptr)
    {
        // Unsafe names point at a real, valid preset outside the folder's
        // direct children, which must not be read, replaced or removed.
        const auto file = presetFolder().getChildFile (c.filePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.content != nullptr ? juce::String (c.content) : presetXml ("Outside", 1.9f, 1)));
    }

    setParameter (ParamIDs::tone, 1.25f);
    setParameter (ParamIDs::mode, 2.0f);
    setCurrentName ("Keep");
    // Both snapshots come after the file and the starting values are in place; taken earlier, the
    // set-up itself would count as a change. The starting tone, 1.25, differs from the 1.9 used in
    // the preset files, so an unwanted load shows.
    const auto stateBefore = processor.getValueTreeState().copyState().toXmlString();
    const auto filesBefore = snapshotHome();

    const auto expectUnchanged = [&] (const char* operation)
    {
        SCOPED_TRACE (operation);
        EXPECT_FLOAT_EQ (parameter (ParamIDs::tone), 1.25f);
        EXPECT_FLOAT_EQ (parameter (ParamIDs::mode), 2.0f);
        EXPECT_EQ (manager.getCurrentPreset(), "Keep");
        EXPECT_EQ (processor.getValueTreeState().copyState().toXmlString(), stateBefore);
        EXPECT_TRUE (snapshotHome() == filesBefore);
        // Where a save under the absolute name would land. It is checked in every row, so a file
        // left there from elsewhere fails them all.
        EXPECT_FALSE (juce::File ("/tmp/snarlix-absolute.fxp").exists());
    };

    // The operations share one pair of snapshots, which works because each must leave everything
    // as it found it. The trace text tells which of them broke that.
    manager.loadPreset (c.name);
    expectUnchanged ("load");
    if (c.tryDelete)
    {
        manager.deletePreset (c.name);
        expectUnchanged ("delete");
    }
    if (c.trySave)
    {
        manager.savePreset (c.name);
        expectUnchanged ("save");
    }
}

INSTANTIATE_TEST_SUITE_P (PresetManager, PresetNoOp, testing::ValuesIn (noOpCases),
                          caseName<NoOpCase>);

//==============================================================================
TEST_F (PresetManager, CurrentNameTravelsWithThePluginState)
{
    manager.savePreset ("Keeper");
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Moves the current name away from "Keeper", so the check after the restore passes only if the
    // state brought the name back.
    manager.savePreset ("Other");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (manager.getCurrentPreset(), "Keeper");

    // After the restore the name must be bound to the restored tree.
    manager.savePreset ("After");
    EXPECT_EQ (storedName(), juce::var ("After"));

    // No preset has been saved or loaded through this second processor, so its name has to come
    // from the state block.
    SnarlixAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.getPresetManager().getCurrentPreset(), "Keeper");
}

// A save that cannot be written says why and changes nothing: the current
// preset keeps its name, and what the folder held stays.
TEST_F (PresetManager, AFailedSaveSaysWhyAndKeepsTheCurrentName)
{
    writePreset ("Kept", 1.3f);
    manager.loadPreset ("Kept");
    const auto folder = presetFolder();
    const auto setAside = folder.getSiblingFile ("Snarlix-set-aside");
    ASSERT_TRUE (folder.moveFileTo (setAside));
    // A plain file now holds the folder's path, so the save has no directory to write into, while
    // the real folder waits untouched under another name.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder was"));

    const auto saved = manager.trySavePreset ("New");

    EXPECT_TRUE (saved.failed());
    EXPECT_TRUE (saved.getErrorMessage().contains ("is a file, not a folder")) << saved.getErrorMessage();
    EXPECT_EQ (manager.getCurrentPreset(), "Kept");
    EXPECT_EQ (folder.loadFileAsString(), "a file where the folder was");
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (setAside.moveFileTo (folder));
    // Read once the real folder is back: "Kept" alone shows that the failed save left no preset
    // called "New".
    EXPECT_EQ (manager.getAllPresets(), juce::StringArray ("Kept"));

    // The same name saves once the folder is back, which ties the earlier failure to the blocked
    // path and not to the name.
    EXPECT_TRUE (manager.trySavePreset ("New").wasOk());
    EXPECT_EQ (manager.getCurrentPreset(), "New");
}
