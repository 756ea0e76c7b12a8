#include "PresetManager.h"

#include "FactoryPresets.h"
#include "State/StateRestore.h"
#include "Trash.h"

#include <algorithm>

namespace Service
{
namespace
{
juce::File presetFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // The common documents folder is /opt on Linux, which users cannot
    // write; the user's own documents folder (XDG) is the shared place.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#else
    const auto documents = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
#endif
    return documents.getChildFile ("Quorvella").getChildFile ("Snarlix");
}
} // namespace

const juce::File& PresetManager::defaultDirectory()
{
    static const juce::File folder { presetFolder() };
    return folder;
}

const juce::String PresetManager::extension { "fxp" };
const juce::String PresetManager::presetNameProperty { "presetName" };

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& apvts)
    : valueTreeState (apvts)
{
    // A folder made here is a first start (or the user removed it): it
    // starts with the factory presets. A folder that exists is the user's
    // and is never filled again.
    if (! defaultDirectory().exists() && defaultDirectory().createDirectory().wasOk())
        writeFactoryPresets (defaultDirectory());

    valueTreeState.state.addListener (this);
    currentPreset.referTo (valueTreeState.state.getPropertyAsValue (presetNameProperty, nullptr));
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

juce::File PresetManager::fileForPreset (const juce::String& presetName)
{
    // A name also arrives from restored host projects; one that names a
    // path must not let save, load or delete touch anything outside.
    if (presetName.isEmpty() || presetName == "." || presetName == ".." || presetName.containsAnyOf ("/\\") || presetName.containsChar (0))
        return {};

    // Joined by hand: getChildFile would read a name starting with "~" as
    // a home folder, so such a listed preset could never be loaded.
    const juce::File file (defaultDirectory().getFullPathName() + juce::File::getSeparatorString() + presetName + "." + extension);
    if (file.getParentDirectory() != defaultDirectory())
        return {};
    return file;
}

void PresetManager::savePreset (const juce::String& presetName)
{
    (void) trySavePreset (presetName);
}

juce::Result PresetManager::trySavePreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File())
        return juce::Result::fail ("a preset cannot be named " + presetName.quoted());

    const auto& folder = defaultDirectory();
    if (folder.existsAsFile())
        return juce::Result::fail ("the preset folder " + folder.getFullPathName() + " is a file, not a folder");
    // Made again should it have been removed while the plug-in runs; the
    // factory presets go only into a folder made at the first start.
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return juce::Result::fail ("the preset folder " + folder.getFullPathName() + " cannot be made: " + made.getErrorMessage());

    // The file holds the new name, but the tree takes it only once the file
    // is in place: a failed save leaves the current preset as it was.
    auto state = valueTreeState.copyState();
    state.setProperty (presetNameProperty, presetName, nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("the settings could not be written as XML");

    juce::MemoryOutputStream bytes;
    xml->writeTo (bytes);

    // What XmlElement::writeTo (File) does, keeping the system's reason and
    // checking that every byte arrived (the framework takes a write that
    // stopped short, as on a full disk, for a whole one): a temporary file
    // next to the target, flushed to the disk, then moved over the target,
    // so an existing preset is replaced whole or not at all, and the
    // temporary file goes whatever happens.
    const juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return juce::Result::fail ("the preset folder " + folder.getFullPathName() + " cannot be written (" + out.getStatus().getErrorMessage() + ")");
        out.write (bytes.getData(), bytes.getDataSize());
        out.flush();
        auto written = out.getStatus();
        const auto arrived = temporary.getFile().getSize();
        if (written.wasOk() && arrived != (juce::int64) bytes.getDataSize())
        {
            // Asked again for the rest, the system says why it stopped.
            if (juce::isPositiveAndBelow (arrived, (juce::int64) bytes.getDataSize()))
                out.write (static_cast<const char*> (bytes.getData()) + arrived, bytes.getDataSize() - (size_t) arrived);
            out.flush();
            written = out.getStatus().failed() ? out.getStatus() : juce::Result::fail ("the disk is full");
        }
        if (written.failed())
            return juce::Result::fail ("writing into " + folder.getFullPathName() + " failed (" + written.getErrorMessage() + ")");
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file " + file.getFullPathName() + " cannot be replaced");

    currentPreset.setValue (presetName);
    return juce::Result::ok();
}

void PresetManager::deletePreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File() || ! file.existsAsFile())
        return;

    if (! moveFileToTrash (file))
        return;

    // The preset bar can delete an entry that never loaded (an unreadable
    // file); the preset that is loaded keeps its name then.
    if (presetName == getCurrentPreset())
        currentPreset.setValue (juce::String());
}

void PresetManager::loadPreset (const juce::String& presetName)
{
    (void) tryLoadPreset (presetName);
}

bool PresetManager::tryLoadPreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File() || ! restoreFromPresetFile (valueTreeState, file))
        return false;

    currentPreset.setValue (presetName);
    return true;
}

int PresetManager::loadNextPreset()
{
    const auto all = getAllPresets();
    if (all.isEmpty())
        return -1;

    const int current = all.indexOf (getCurrentPreset());
    const int next = current + 1 > all.size() - 1 ? 0 : current + 1;
    loadPreset (all[next]);
    return next;
}

int PresetManager::loadPreviousPreset()
{
    const auto all = getAllPresets();
    if (all.isEmpty())
        return -1;

    const int current = all.indexOf (getCurrentPreset());
    const int previous = current - 1 < 0 ? all.size() - 1 : current - 1;
    loadPreset (all[previous]);
    return previous;
}

juce::StringArray PresetManager::getAllPresets() const
{
    // The editor lists the folder each time it opens. findChildFiles (and
    // the ranged iterator behind it) asks the file system for each file's
    // sizes, times and write access; the plain iterator asks only whether it
    // is a folder, which takes a third off the listing of 10,000 presets.
    // The files found are the same.
    juce::StringArray names;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    juce::DirectoryIterator files (defaultDirectory(), false, "*." + extension, juce::File::findFiles,
                                   juce::File::FollowSymlinks::yes);
    while (files.next())
        names.add (files.getFile().getFileNameWithoutExtension());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // The file system's listing order is its own (hash or creation order
    // on Linux); the list and the stepping go by name, letter case
    // ignored, as Windows lists a folder on NTFS. Names that differ only in
    // case (possible on Linux) keep a fixed order among themselves.
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
               {
                   const int byName = a.compareIgnoreCase (b);
                   return byName != 0 ? byName < 0 : a.compare (b) < 0; });
    return names;
}

juce::String PresetManager::getCurrentPreset() const
{
    return currentPreset.getValue().toString();
}

void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
{
    currentPreset.referTo (treeWhichHasBeenChanged.getPropertyAsValue (presetNameProperty, nullptr));
}
} // namespace Service
