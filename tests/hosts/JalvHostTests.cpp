// The built LV2 in a host written elsewhere: jalv's GTK host (generic UI)
// on a private JACK server with the dummy driver, its plug-in <=> UI
// messages dumped (-d). Its window asks the plug-in for every value with a
// patch:Get when it opens; the answers are what it shows.

#include <gtest/gtest.h>

#include "LoadedPlugins.h"
#include "Lv2Metadata.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "Spawned.h"
#include "TestHelpers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The last value the plug-in sent for each parameter ID after the host's
// patch:Get, from jalv's dump: blocks headed "## Plugin => UI (N bytes) ##".
struct Dump
{
    bool sawGet = false;
    std::map<juce::String, float> answers;
};

Dump parseDump (const juce::String& text)
{
    Dump dump;
    const auto uriPrefix = juce::String (SNARLIX_LV2_URI) + ":";
    for (const auto& chunk : juce::StringArray::fromTokens (text.replace ("\n## ", "\n\x01## "), "\x01", ""))
    {
        if (chunk.startsWith ("## UI => Plugin") && chunk.contains ("a patch:Get"))
            dump.sawGet = true;
        if (! dump.sawGet || ! chunk.startsWith ("## Plugin => UI") || ! chunk.contains ("a patch:Set"))
            continue;
        const auto property = chunk.fromFirstOccurrenceOf ("patch:property <" + uriPrefix, false, false).upToFirstOccurrenceOf (">", false, false);
        const auto value = chunk.fromFirstOccurrenceOf ("patch:value \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        if (property.isNotEmpty() && value.isNotEmpty())
            dump.answers[property] = value.getFloatValue();
    }
    return dump;
}

std::map<juce::String, float> rawValuesOf (SnarlixAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (const auto* id : ParamIDs::all)
        values[id] = TestHelpers::raw (p, id);
    return values;
}

// jalv names the control of a parameter after the last part of its URI,
// with what is not a letter, digit or '_' made '_'.
juce::String jalvSymbol (const juce::String& id)
{
    auto symbol = (juce::String (SNARLIX_LV2_URI) + ":" + id).fromLastOccurrenceOf ("/", false, false);
    for (const auto c : juce::String (":.-"))
        symbol = symbol.replaceCharacter (c, '_');
    return symbol;
}

class JalvHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lv2Metadata::installLv2Bundle();
        jack = std::make_unique<PrivateJackServer> (work);
        ASSERT_TRUE (jack->isRunning()) << jack->log.loadFileAsString();
    }

    void TearDown() override { jack.reset(); }

    // Runs jalv.gtk3 until the plug-in has answered for every parameter
    // (or 30 seconds passed) and returns what it answered.
    Dump run (const std::vector<std::string>& options)
    {
        std::vector<std::string> args { "stdbuf", "-oL", "-eL", "jalv.gtk3", "--generic-ui", "--dump", "--jack-name", uniqueClientName ("jalv") };
        args.insert (args.end(), options.begin(), options.end());
        args.push_back (SNARLIX_LV2_URI);

        const auto log = work.getChildFile ("jalv-" + juce::String (++runs) + ".log");
        Spawned jalv (args, log);
        Dump dump;
        for (int i = 0; i < 300 && ! jalv.finished(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            dump = parseDump (log.loadFileAsString());
            if (dump.answers.size() == 6)
                break;
        }
        loaded = LoadedPlugins::in (ProcFiles::group (jalv.processGroup()));
        jalv.stop();
        dump = parseDump (log.loadFileAsString());
        lastLog = log.loadFileAsString();
        return dump;
    }

    juce::TemporaryFile scratch;
    juce::File work = [this]
    {
        const auto dir = scratch.getFile();
        dir.createDirectory();
        return dir;
    }();
    std::unique_ptr<PrivateJackServer> jack;
    int runs = 0;
    juce::String lastLog;
    std::set<std::string> loaded; // the Snarlix binaries jalv had mapped
};
} // namespace

// Each case starts jalv with its options; its window's patch:Get must be
// answered with every parameter's true value: a fresh instance's defaults,
// a restored state's values, or the mode whose menu entry was sent (a
// host's menu sends the value of the scale point the user picks).
TEST_F (JalvHost, TheWindowGetsTheTrueValues)
{
    struct Case
    {
        juce::String name;
        std::vector<std::string> options;
        std::map<juce::String, float> expected;
    };
    std::vector<Case> cases;

    SnarlixAudioProcessor fresh;
    cases.push_back ({ "fresh", {}, rawValuesOf (fresh) });

    // jalv's saved state is a folder with the plug-in's state properties in
    // state.ttl; ours is the base64 text of the plug-in's own state blob.
    SnarlixAudioProcessor saved;
    TestHelpers::setAwayFromDefaults (saved);
    // A value the restore does not change sends no change message: only an
    // answer can report it.
    TestHelpers::setRaw (saved, ParamIDs::outGain, 1.0f);
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);
    const auto stateDir = work.getChildFile ("state");
    ASSERT_TRUE (stateDir.createDirectory());
    const juce::String uri (SNARLIX_LV2_URI);
    juce::String ttl;
    ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        << "<>\n\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << uri << "> ;\n"
        << "\tstate:state [ <" << uri << ":StateString> \"" << blob.toBase64Encoding() << "\" ] .\n";
    ASSERT_TRUE (stateDir.getChildFile ("state.ttl").replaceWithText (ttl));
    cases.push_back ({ "restored", { "--load", stateDir.getFullPathName().toStdString() }, rawValuesOf (saved) });

    const auto discrete = Lv2Metadata::discreteParametersOf (juce::File (SNARLIX_LV2_PATH).getChildFile ("dsp.ttl"));
    const auto mode = std::find_if (discrete.begin(), discrete.end(), [] (const auto& p)
                                    { return p.id() == ParamIDs::mode; });
    ASSERT_NE (mode, discrete.end());
    for (const auto& point : mode->points)
    {
        SnarlixAudioProcessor named;
        auto* choice = named.getValueTreeState().getParameter (ParamIDs::mode);
        choice->setValueNotifyingHost (choice->getValueForText (point.label));
        const auto control = jalvSymbol (ParamIDs::mode) + "=" + juce::String (point.value);
        cases.push_back ({ "menu " + point.label, { "--control", control.toStdString() }, rawValuesOf (named) });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto dump = run (c.options);
        EXPECT_TRUE (dump.sawGet) << lastLog;
        EXPECT_EQ (dump.answers, c.expected) << lastLog;
        EXPECT_TRUE (LoadedPlugins::onlyTheBuildUnderTest (loaded));
    }
}
