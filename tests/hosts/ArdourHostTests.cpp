// The built VST3 and LV2 in a DAW written elsewhere: Debian's Ardour 7,
// headless (ardour7-lua, dummy backend), driven by ArdourSession.lua. Each
// case is a track that records the dummy backend's generator, plays it
// through the plug-in with the case's settings (a bounce that ends at the
// plug-in), is saved, reopened and bounced again. Both bounces must be the
// in-process processor's output for the recorded clip, bit for bit.

#include <gtest/gtest.h>

#include "LoadedPlugins.h"
#include "Lv2Metadata.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace
{
struct Case
{
    const char* name;
    std::map<juce::String, float> settings; // normalised, on the 0.01 grid
};

// Hiss at POWER 1 is noise-free: Ardour's process draws from the C
// library's generator too, so noise could not match.
const std::vector<Case> cases {
    { "Crunch", { { ParamIDs::tone, 0.37f }, { ParamIDs::power, 0.62f }, { ParamIDs::inGain, 0.3f }, { ParamIDs::outGain, 0.16f } } },
    { "Potato", { { ParamIDs::tone, 0.37f }, { ParamIDs::power, 0.62f }, { ParamIDs::inGain, 0.3f }, { ParamIDs::outGain, 0.16f }, { ParamIDs::mode, 0.5f } } },
    { "Hiss", { { ParamIDs::tone, 0.8f }, { ParamIDs::inGain, 0.4f }, { ParamIDs::outGain, 0.1f }, { ParamIDs::mode, 1.0f } } },
    { "Bypassed", { { ParamIDs::inGain, 0.6f }, { ParamIDs::bypass, 1.0f } } },
};

constexpr const auto& ids = ParamIDs::all;

struct SessionRun
{
    juce::String log;
    std::map<juce::String, std::map<juce::String, float>> views; // track -> ID -> host's value
    std::map<juce::String, std::array<juce::File, 2>> clips, bounces;
    std::set<std::string> loaded; // the Snarlix binaries Ardour had mapped
};

SessionRun runArdour (const juce::File& session, const char* format, const char* phase)
{
    juce::String caseLines;
    for (const auto& c : cases)
    {
        caseLines << c.name;
        for (const auto& [id, value] : c.settings)
            caseLines << " " << id << "=" << juce::String (value, 2);
        caseLines << "\n";
    }
    setenv ("SNARLIX_SESSION", session.getFullPathName().toRawUTF8(), 1);
    setenv ("SNARLIX_PHASE", phase, 1);
    setenv ("SNARLIX_FORMAT", format, 1);
    setenv ("SNARLIX_LV2_URI", SNARLIX_LV2_URI, 1);
    setenv ("SNARLIX_CASES", caseLines.toRawUTF8(), 1);

    SessionRun run;
    juce::ChildProcess ardour;
    if (! ardour.start (juce::StringArray { "timeout", "120", "ardour7-lua", SNARLIX_SOURCE_DIR "/tests/hosts/ArdourSession.lua" }))
        return run;
    run.log = ardour.readAllProcessOutput();
    // How it ended, for a run that stopped short of "done".
    ardour.waitForProcessToFinish (10000);
    run.log << "\n(ardour7-lua exit code " << (int) ardour.getExitCode() << ")\n";
    for (const auto& line : juce::StringArray::fromLines (run.log))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.size() == 4 && words[0] == "view")
            run.views[words[1]][words[2]] = words[3].getFloatValue();
        if (words[0] == "loaded")
            run.loaded.insert (line.fromFirstOccurrenceOf ("loaded ", false, false).toStdString());
        if (words.size() >= 4 && (words[0] == "clip" || words[0] == "bounce"))
        {
            auto& files = words[0] == "clip" ? run.clips : run.bounces;
            files[words[1]][(size_t) words[2].getIntValue()] = juce::File (line.fromFirstOccurrenceOf (words[2] + " ", false, false));
        }
    }
    return run;
}

// Ardour keeps each channel of a take in a mono file.
juce::AudioBuffer<float> readChannels (const std::array<juce::File, 2>& files)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> audio;
    for (int ch = 0; ch < 2; ++ch)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files[(size_t) ch]));
        if (reader == nullptr)
            return {};
        if (ch == 0)
            audio.setSize (2, (int) reader->lengthInSamples);
        if (reader->lengthInSamples != audio.getNumSamples())
            return {};
        reader->read (audio.getArrayOfWritePointers() + ch, 1, 0, audio.getNumSamples());
    }
    return audio;
}

juce::AudioBuffer<float> renderInProcess (const Case& c, juce::AudioBuffer<float> audio)
{
    SnarlixAudioProcessor processor;
    for (const auto& [id, value] : c.settings)
        processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (value);
    processor.prepareToPlay (48000.0, 512);
    TestHelpers::forEachBlock (audio, 512, [&] (juce::AudioBuffer<float>& block)
                               { TestHelpers::process (processor, block); });
    return audio;
}

// The bits of a non-empty render: an empty bounce must not pass as equal.
::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() == 0)
        return ::testing::AssertionFailure() << "an empty render";
    return TestHelpers::bitIdentical (a, b);
}

// The value of every parameter a case leaves alone, normalised.
float normalisedValue (const Case& c, const char* id)
{
    if (const auto it = c.settings.find (id); it != c.settings.end())
        return it->second;
    SnarlixAudioProcessor fresh;
    return fresh.getValueTreeState().getParameter (id)->getValue();
}

float plainValue (const Case& c, const char* id)
{
    SnarlixAudioProcessor p;
    return p.getValueTreeState().getParameter (id)->convertFrom0to1 (normalisedValue (c, id));
}

// What Ardour should show for one parameter after a phase. For VST3 its
// controls follow the plug-in. For LV2, Ardour 7.3 shows only what was set
// through its own controls in this run and 0 otherwise: it ignores the
// plug-in's patch:Set answers and announcements (README, host notes). If
// a later Ardour shows the real values, this fails on purpose: update the
// notes and expect the real values for LV2 too.
float expectedView (const char* format, const char* phase, const Case& c, const char* id)
{
    if (juce::String (format) == "VST3")
        return normalisedValue (c, id);
    const bool setThisRun = juce::String (phase) == "create" && c.settings.count (id) != 0;
    return setThisRun ? plainValue (c, id) : 0.0f;
}

void expectArdourPlaysAndKeeps (const char* format)
{
    Lv2Metadata::installLv2Bundle();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (juce::String (format) == "VST3")
    {
        // Ardour reads VST3 plug-ins from its scan cache only, and takes a
        // cache entry only if it is strictly newer than the bundle.
        const juce::File built (SNARLIX_VST3_PATH);
        const auto bundle = home.getChildFile (".vst3").getChildFile (built.getFileName());
        ASSERT_TRUE (built.copyDirectoryTo (bundle));
        const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
        bundle.setLastModificationTime (past);
        for (const auto& entry : juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setLastModificationTime (past);

        setenv ("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);
        juce::ChildProcess scanner;
        ASSERT_TRUE (scanner.start (juce::StringArray { "/usr/lib/ardour7/ardour-vst3-scanner", "-q", "-f", bundle.getFullPathName() }));
        const auto scan = scanner.readAllProcessOutput();
        EXPECT_EQ (scanner.getExitCode(), 0u) << scan;
        unsetenv ("LD_LIBRARY_PATH");
    }

    const auto session = home.getChildFile ("session");
    for (const auto* phase : { "create", "reopen" })
    {
        SCOPED_TRACE (phase);
        const auto run = runArdour (session, format, phase);
        ASSERT_TRUE (run.log.contains ("\ndone")) << run.log;
        EXPECT_TRUE (LoadedPlugins::onlyTheBuildUnderTest (run.loaded)) << run.log;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ASSERT_EQ (run.clips.count (c.name), 1u) << run.log;
            const auto clip = readChannels (run.clips.at (c.name));
            ASSERT_GT (clip.getNumSamples(), 0);
            EXPECT_GT (clip.getMagnitude (0, clip.getNumSamples()), 0.1f);

            const auto expected = renderInProcess (c, clip);
            EXPECT_EQ ((bool) sameBits (expected, clip), c.settings.count (ParamIDs::bypass) != 0);
            EXPECT_TRUE (sameBits (expected, readChannels (run.bounces.at (c.name))));

            for (const auto* id : ids)
                EXPECT_NEAR (run.views.at (c.name).at (id), expectedView (format, phase, c, id), 1.0e-6f) << id;
        }
    }
}
} // namespace

TEST (ArdourHost, Lv2PlaysLikeTheProcessorAndKeepsItsStateAcrossAReopen)
{
    expectArdourPlaysAndKeeps ("LV2");
}

TEST (ArdourHost, Vst3PlaysLikeTheProcessorAndKeepsItsStateAcrossAReopen)
{
    expectArdourPlaysAndKeeps ("VST3");
}
