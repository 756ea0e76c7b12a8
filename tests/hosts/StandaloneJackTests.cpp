// The built Standalone as a JACK client, as a Linux musician runs it: on a
// private JACK server with the dummy driver, set to JACK in its settings
// file (what its audio settings dialog saves), with a state of its own. A
// source client of this test plays a known stereo signal into the
// Standalone's input ports and a sink client records its output ports and
// the signal itself in the same cycles; the output must be what
// snarlix-render makes of that signal with the same settings, bit for bit.

#include <gtest/gtest.h>

#include "JackTake.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "Spawned.h"
#include "TestHelpers.h"
#include "ToolRun.h"
#include "Watchdog.h"

namespace
{
constexpr int recordFrames = 48000;
} // namespace

TEST (StandaloneJack, PlaysThroughItsJackPortsLikeTheRenderer)
{
    // Everything here waits on other processes; none may hang the suite.
    const Watchdog watchdog ("the Standalone on JACK", std::chrono::seconds (180));
    const juce::File work = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("jack-test");
    ASSERT_TRUE (work.createDirectory());
    PrivateJackServer jack (work);
    ASSERT_TRUE (jack.isRunning()) << jack.log.loadFileAsString();

    // The settings a user gets by choosing JACK, the "system" device and
    // an unmuted input in the Standalone's audio settings, and a state.
    const auto& options = JackTake::settingsOptions;
    const auto state = JackTake::settingsState();

    juce::XmlElement settings ("PROPERTIES");
    auto* audioSetup = settings.createNewChildElement ("VALUE");
    audioSetup->setAttribute ("name", "audioSetup");
    auto* device = audioSetup->createNewChildElement ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    const std::pair<const char*, juce::String> values[] { { "shouldMuteInput", "0" }, { "filterState", state.toBase64Encoding() } };
    for (const auto& [name, value] : values)
    {
        auto* entry = settings.createNewChildElement ("VALUE");
        entry->setAttribute ("name", name);
        entry->setAttribute ("val", value);
    }
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Snarlix.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.writeTo (settingsFile));

    // Its own X server: the Standalone opens its window. The test's JACK
    // clients come after it, so they close before it is stopped.
    const PrivateDisplay display (work);
    ASSERT_TRUE (display.isRunning()) << display.log.loadFileAsString();
    Spawned standalone ({ "env", "DISPLAY=" + display.name, SNARLIX_STANDALONE_PATH }, work.getChildFile ("standalone.log"));

    JackTake::Take take (recordFrames);
    ASSERT_TRUE (take.opened());
    const std::array<std::string, JackTake::channels> inputs { "Snarlix:in_1", "Snarlix:in_2" };
    const std::array<std::string, JackTake::channels> outputs { "Snarlix:out_1", "Snarlix:out_2" };
    ASSERT_TRUE (take.waitForPorts ({ inputs[0], inputs[1], outputs[0], outputs[1] }, 30, [&]
                                    { return ! standalone.finished(); }))
        << "the Standalone registered no JACK ports\n"
        << work.getChildFile ("standalone.log").loadFileAsString();

    // The Standalone connected itself to the dummy driver's capture ports
    // when it opened the device; the test's source takes their place.
    for (size_t ch = 0; ch < JackTake::channels; ++ch)
        jack_disconnect (take.control(), ("system:capture_" + std::to_string (ch + 1)).c_str(), inputs[ch].c_str());
    ASSERT_TRUE (take.connect (inputs, outputs));
    ASSERT_TRUE (take.waitUntilLive (30)) << "no sound came out of the Standalone's JACK ports";
    const auto failure = take.record();
    ASSERT_EQ (failure, "");

    const auto in = work.getChildFile ("sent.wav"), out = work.getChildFile ("rendered.wav");
    ASSERT_TRUE (JackTake::writeWav (in, take.sent));
    auto args = options;
    args.push_back (in.getFullPathName().toStdString());
    args.push_back (out.getFullPathName().toStdString());
    const auto render = ToolRun::run (args);
    ASSERT_EQ (render.exitCode, 0) << render.err;
    const auto rendered = JackTake::readWav (out);
    EXPECT_TRUE (TestHelpers::bitIdentical (rendered, take.got)) << take.xrunCount() << " xrun(s) reported in all, none in this take";
    // And not by chance: the Standalone changed the signal.
    EXPECT_FALSE (TestHelpers::bitIdentical (take.sent, take.got));
}
