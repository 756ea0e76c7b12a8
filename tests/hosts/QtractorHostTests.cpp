// The built LV2 in Debian's Qtractor, a JACK multitrack a Linux musician
// records with, under its own X server on the test's JACK server (dummy
// driver). The session it opens is what Qtractor itself saves for one
// stereo audio track, monitored, with the plug-in in the track's chain and
// the plug-in's state in the session. A source client of the test plays a
// known signal into the Master bus's input, which feeds the track, and a
// sink records the Master bus's output: that must be what snarlix-render
// makes of the signal with the state's settings, bit for bit. Settings far
// from the defaults show that the state came from the session; Qtractor's
// gain and pan stages, at unity and centre, must leave the samples alone.
//
// Qtractor will not start its audio engine without its MIDI engine, which
// needs the kernel's ALSA sequencer: where there is none (a build machine,
// a container) a stand-in that has no devices is preloaded into it
// (helpers/AlsaSeqStandIn.cpp).

#include <gtest/gtest.h>

#include "JackTake.h"
#include "LoadedPlugins.h"
#include "Lv2Metadata.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "Spawned.h"
#include "TestHelpers.h"
#include "ToolRun.h"
#include "Watchdog.h"

#include <set>
#include <sys/stat.h>

namespace
{
constexpr int recordFrames = 48000;

// Qtractor keeps an LV2 plug-in's state as lilv writes it, for a preset of
// its own URI, compressed as Qt's qCompress() does (the length, big-endian,
// then a zlib stream) and in base64, in lines of 72.
juce::String qtractorStateConfig (const juce::MemoryBlock& pluginState)
{
    const juce::String uri (SNARLIX_LV2_URI);
    juce::String turtle;
    turtle << "<urn:qtractor:state>\n"
           << "\ta pset:Preset ;\n"
           << "\tlv2:appliesTo <" << uri << "> ;\n"
           << "\tlv2:port [\n"
           << "\t\tlv2:symbol \"enabled\" ;\n"
           << "\t\tpset:value 1.0\n"
           << "\t] , [\n"
           << "\t\tlv2:symbol \"freeWheeling\" ;\n"
           << "\t\tpset:value 0.0\n"
           << "\t] ;\n"
           << "\tstate:state [\n"
           << "\t\t<" << uri << ":StateString> \"" << pluginState.toBase64Encoding() << "\"\n"
           << "\t] .\n\n";
    const auto text = turtle.toStdString();

    juce::MemoryOutputStream packed;
    packed.writeIntBigEndian ((int) text.size());
    {
        juce::GZIPCompressorOutputStream zlib (packed, 9); // windowBits 0: the zlib format
        zlib.write (text.data(), text.size());
    }
    const auto base64 = juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
    juce::String lines;
    for (int at = 0; at < base64.length(); at += 72)
        lines << "\n       " << base64.substring (at, at + 72);
    return lines;
}

// A session as Qtractor 0.9 saves it, cut to what it reads back: the
// Master bus (no connections of its own: the test makes them), and one
// monitored audio track from the Master bus to the Master bus with the
// plug-in in its chain. `activated` off leaves the plug-in in the chain,
// switched off: Qtractor then passes the track's audio on untouched.
juce::String qtractorSession (const juce::File& directory, const juce::MemoryBlock& pluginState, bool activated)
{
    juce::String bus;
    bus << "   <audio-bus mode=\"duplex\" name=\"Master\">\n"
        << "    <monitor>0</monitor>\n"
        << "    <channels>2</channels>\n"
        << "    <auto-connect>0</auto-connect>\n";
    for (const auto* side : { "input", "output" })
        bus << "    <" << side << "-gain>1</" << side << "-gain>\n"
            << "    <" << side << "-panning>0</" << side << "-panning>\n"
            << "    <" << side << "-controllers/>\n"
            << "    <" << side << "-plugins/>\n"
            << "    <" << side << "-connects/>\n";
    bus << "   </audio-bus>\n";

    juce::String session;
    session << "<!DOCTYPE qtractorSession>\n"
            << "<session version=\"Qtractor 0.9.31\" name=\"snarlix\">\n"
            << " <properties>\n"
            << "  <directory>" << directory.getFullPathName() << "</directory>\n"
            << "  <description></description>\n"
            << "  <sample-rate>48000</sample-rate>\n"
            << "  <tempo>120</tempo>\n"
            << "  <ticks-per-beat>960</ticks-per-beat>\n"
            << "  <beats-per-bar>4</beats-per-bar>\n"
            << "  <beat-divisor>2</beat-divisor>\n"
            << " </properties>\n"
            << " <files>\n  <audio-list/>\n  <midi-list/>\n </files>\n"
            << " <devices>\n  <audio-engine>\n"
            << bus << "  </audio-engine>\n </devices>\n"
            << " <tracks>\n"
            << "  <track type=\"audio\" name=\"Fuzz\">\n"
            << "   <properties>\n"
            << "    <input-bus>Master</input-bus>\n"
            << "    <output-bus>Master</output-bus>\n"
            << "   </properties>\n"
            << "   <state>\n"
            << "    <mute>0</mute>\n"
            << "    <solo>0</solo>\n"
            << "    <record>0</record>\n"
            << "    <monitor>1</monitor>\n"
            << "    <gain>1</gain>\n"
            << "    <panning>0</panning>\n"
            << "   </state>\n"
            << "   <controllers/>\n"
            << "   <clips/>\n"
            << "   <plugins>\n"
            << "    <plugin type=\"LV2\">\n"
            << "     <filename>" << SNARLIX_LV2_URI << "</filename>\n"
            << "     <index>0</index>\n"
            << "     <label>Snarlix</label>\n"
            << "     <preset></preset>\n"
            << "     <direct-access-param>-1</direct-access-param>\n"
            << "     <activated>" << (activated ? 1 : 0) << "</activated>\n"
            << "     <configs>\n"
            << "      <config key=\"urn:qtractor:state#key\" type=\"urn:qtractor:state#type\">"
            << qtractorStateConfig (pluginState) << "</config>\n"
            << "     </configs>\n"
            << "     <params/>\n"
            << "     <controllers/>\n"
            << "    </plugin>\n"
            << "   </plugins>\n"
            << "  </track>\n"
            << " </tracks>\n"
            << "</session>\n";
    return session;
}

// Qtractor's settings in the scratch HOME: no autosave beside the session,
// what its messages window says also in a file, for a failure to show, and
// its plug-in paths: the test's own LV2 folder, and an empty folder for
// every other format, so that neither the plug-ins the machine holds nor a
// system-wide Snarlix are in its sight.
void writeQtractorSettings (const juce::File& work, const juce::File& messages)
{
    const auto conf = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/rncbc.org/Qtractor.conf");
    ASSERT_TRUE (conf.getParentDirectory().createDirectory());
    const auto none = work.getChildFile ("no-plug-ins");
    ASSERT_TRUE (none.createDirectory());
    juce::String settings;
    settings << "[AutoSave]\nEnabled=false\n\n"
             << "[Options]\nLogging\\MessagesLog=true\nLogging\\MessagesLogPath=" << messages.getFullPathName() << "\n\n"
             << "[Plugins]\nLv2Paths=" << Lv2Metadata::lv2Folder().getFullPathName() << "\n";
    for (const auto* format : { "Ladspa", "Dssi", "Vst2", "Vst3", "Clap" })
        settings << format << "Paths=" << none.getFullPathName() << "\n";
    ASSERT_TRUE (conf.replaceWithText (settings));
}

struct Played
{
    juce::AudioBuffer<float> sent, got;
    juce::String log;
    std::set<std::string> loaded; // the Snarlix binaries Qtractor had mapped
};

// Opens the session in Qtractor, plays the take through it and closes it.
void playThroughQtractor (const juce::File& work, const juce::String& name, const juce::String& session, Played& played)
{
    const auto file = work.getChildFile (name + ".qtr");
    ASSERT_TRUE (file.replaceWithText (session));
    const auto messages = work.getChildFile (name + "-messages.log");
    writeQtractorSettings (work, messages);
    ASSERT_FALSE (::testing::Test::HasFatalFailure());
    // Qt wants XDG_RUNTIME_DIR, private to its user, and falls back on a
    // folder that every run on the machine shares: the scratch HOME holds one.
    const auto runtime = work.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    const auto output = work.getChildFile (name + ".log");
    const auto logs = [&]
    { return "Qtractor's messages:\n" + messages.loadFileAsString() + "\nits output:\n" + output.loadFileAsString(); };
    const PrivateDisplay display (work);
    ASSERT_TRUE (display.isRunning()) << display.log.loadFileAsString();
    Spawned qtractor ({ "env", "DISPLAY=" + display.name, "LD_PRELOAD=" SNARLIX_ALSA_SEQ_STAND_IN_PATH, "qtractor", file.getFullPathName().toStdString() }, output);
    const std::array<std::string, JackTake::channels> inputs { "Qtractor:Master/in_1", "Qtractor:Master/in_2" };
    const std::array<std::string, JackTake::channels> outputs { "Qtractor:Master/out_1", "Qtractor:Master/out_2" };
    {
        JackTake::Take take (recordFrames);
        ASSERT_TRUE (take.opened());
        ASSERT_TRUE (take.waitForPorts ({ inputs[0], inputs[1], outputs[0], outputs[1] }, 60, [&]
                                        { return ! qtractor.finished(); }))
            << "Qtractor registered no Master bus ports\n"
            << logs();
        ASSERT_TRUE (take.connect (inputs, outputs));
        ASSERT_TRUE (take.waitUntilLive (60)) << "no sound came out of Qtractor's Master bus\n"
                                              << logs();
        // Qtractor processes nothing while JACK freewheels unless it runs
        // an export of its own (its ports keep the last buffer before it):
        // the take runs in real time.
        const auto failure = take.record (false);
        ASSERT_EQ (failure, "");
        played.sent = take.sent;
        played.got = take.got;
        played.loaded = LoadedPlugins::in (ProcFiles::group (qtractor.processGroup()));
    }
    qtractor.stop();
    played.log = logs();
    // Qtractor can still be leaving the JACK server once it has ended: the
    // next run waits until it has left, or it would be "Qtractor-01".
    const JackTake::TestClient watcher ("watcher", [] (JackTake::TestClient&, jack_nframes_t) {});
    for (int i = 0; i < 200 && jack_port_by_name (watcher.client, inputs[0].c_str()) != nullptr; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
}
} // namespace

TEST (QtractorHost, Lv2PlaysLikeTheRendererWithTheStateFromTheSession)
{
    // Everything here waits on other processes; none may hang the suite.
    const Watchdog watchdog ("Qtractor", std::chrono::seconds (180));
    Lv2Metadata::installLv2Bundle();
    const juce::File work = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("qtractor-test");
    ASSERT_TRUE (work.createDirectory());
    PrivateJackServer jack (work);
    ASSERT_TRUE (jack.isRunning()) << jack.log.loadFileAsString();

    const auto& options = JackTake::settingsOptions;
    const auto state = JackTake::settingsState();

    // The plug-in switched off first: what Qtractor does to a track's
    // audio on its own must be nothing, or no comparison below means much.
    {
        SCOPED_TRACE ("plug-in switched off");
        Played played;
        playThroughQtractor (work, "off", qtractorSession (work, state, false), played);
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_TRUE (TestHelpers::bitIdentical (played.sent, played.got)) << played.log;
        EXPECT_TRUE (LoadedPlugins::onlyTheBuildUnderTest (played.loaded));
    }

    SCOPED_TRACE ("plug-in on");
    Played played;
    playThroughQtractor (work, "on", qtractorSession (work, state, true), played);
    ASSERT_FALSE (HasFatalFailure());

    const auto in = work.getChildFile ("sent.wav"), out = work.getChildFile ("rendered.wav");
    ASSERT_TRUE (JackTake::writeWav (in, played.sent));
    auto args = options;
    args.push_back (in.getFullPathName().toStdString());
    args.push_back (out.getFullPathName().toStdString());
    const auto render = ToolRun::run (args);
    ASSERT_EQ (render.exitCode, 0) << render.err;
    EXPECT_TRUE (TestHelpers::bitIdentical (JackTake::readWav (out), played.got)) << played.log;
    EXPECT_TRUE (LoadedPlugins::onlyTheBuildUnderTest (played.loaded));
    // And not by chance: the plug-in changed the signal.
    EXPECT_FALSE (TestHelpers::bitIdentical (played.sent, played.got));
}
