#pragma once

// Shared by the preset manager and preset panel tests: a processor on the
// isolated test account, with an emptied preset folder and no trash yet.

#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"

#include <map>

namespace juce
{
inline void PrintTo (const StringArray& names, std::ostream* os)
{
    *os << "{" << names.joinIntoString (", ") << "}";
}
} // namespace juce

namespace PresetTest
{
inline juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("SNARLIX_TEST_HOME", {}));
}

inline juce::File presetFolder()
{
    return Service::PresetManager::defaultDirectory();
}

inline juce::File presetFile (const juce::String& name)
{
    return juce::File (presetFolder().getFullPathName() + "/" + name + "." + Service::PresetManager::extension);
}

// A complete preset file as this plug-in writes it, with a chosen stored
// name and TONE value, so a load can be told apart from any other.
inline juce::String presetXml (const juce::String& storedName, float tone, int mode = 0,
                               const juce::String& root = Snarlix::treeType)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<" + root + " presetName=\"" + storedName + "\" version=\"1.1\">\n" + "  <PARAM id=\"TONE\" value=\"" + juce::String (tone) + "\"/>\n" + "  <PARAM id=\"POWER\" value=\"1.0\"/>\n" + "  <PARAM id=\"IN\" value=\"1.0\"/>\n" + "  <PARAM id=\"OUT\" value=\"1.0\"/>\n" + "  <PARAM id=\"BYPASS\" value=\"0.0\"/>\n" + "  <PARAM id=\"MODE\" value=\"" + juce::String (mode) + "\"/>\n" + "</" + root + ">\n";
}

// Every file and folder under the test account with its content, to show
// that an operation created, changed or removed nothing anywhere.
inline std::map<juce::String, juce::String> snapshotHome()
{
    std::map<juce::String, juce::String> entries;
    for (const auto& f : testHome().findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
        entries[f.getFullPathName()] = f.isDirectory() ? juce::String ("<dir>") : f.loadFileAsString();
    return entries;
}

// The desktop trash of the test account. Wine keeps the Recycle Bin in the
// trash of its Unix account, reached through the Z: drive.
inline juce::File desktopTrash()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
#if JUCE_WINDOWS
    return juce::File ("Z:" + dataHome).getChildFile ("Trash");
#else
    return juce::File (dataHome).getChildFile ("Trash");
#endif
}

// Compares lists as sets, where the order is not what a test is about.
inline juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

// A test name made from a table row's label.
template <typename Case>
std::string caseName (const testing::TestParamInfo<Case>& row)
{
    auto name = juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    return name.replaceCharacter (' ', '_').toStdString();
}

class PresetFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Never work on a real account's presets or trash.
        ASSERT_TRUE (testHome().isDirectory());
        ASSERT_TRUE (presetFolder().isAChildOf (testHome()));

        // One process may run several tests: start each from an empty
        // folder (without the factory presets that the fixture's instance
        // put into the folder it made) and an account that has never used
        // its trash.
        for (const auto& f : presetFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                            juce::File::FollowSymlinks::no))
            ASSERT_TRUE (f.deleteRecursively());
        ASSERT_TRUE (trashFolder().deleteRecursively());
    }

    static juce::File trashFolder()
    {
        return desktopTrash();
    }

    void setParameter (const char* id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float parameter (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    void setCurrentName (const juce::String& name)
    {
        processor.getValueTreeState().state.setProperty (Service::PresetManager::presetNameProperty, name, nullptr);
    }

    juce::var storedName() { return processor.getValueTreeState().state.getProperty (Service::PresetManager::presetNameProperty); }

    static void writePreset (const juce::String& name, float tone, int mode = 0)
    {
        ASSERT_TRUE (presetFile (name).replaceWithText (presetXml ("Stored " + name, tone, mode)));
    }

    SnarlixAudioProcessor processor;
    Service::PresetManager& manager = processor.getPresetManager();
};
} // namespace PresetTest
