// The built Standalone as a JACK client, as a Linux musician runs it: on a
// private JACK server with the dummy driver, set to JACK in its settings
// file (what its audio settings dialog saves), with a state of its own. A
// source client of this test plays a known stereo signal into the
// Standalone's input ports and a sink client records its output ports and
// the signal itself in the same cycles; the output must be what
// snarlix-render makes of that signal with the same settings, bit for bit.

#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "Spawned.h"
#include "TestHelpers.h"
#include "ToolRun.h"
#include "Watchdog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace
{
constexpr int channels = 2;
constexpr int recordFrames = 48000;

// One JACK client of this process, with its ports and process callback.
class TestClient
{
public:
    TestClient (const char* name, std::function<void (TestClient&, jack_nframes_t)> processIn)
        : process (std::move (processIn))
    {
        jack_status_t status {};
        client = jack_client_open (name, JackNoStartServer, &status);
    }

    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    jack_port_t* addPort (const char* name, bool output)
    {
        auto* port = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, output ? JackPortIsOutput : JackPortIsInput, 0);
        ports.push_back (port);
        return port;
    }

    bool activate()
    {
        jack_set_process_callback (
            client, [] (jack_nframes_t frames, void* self)
            {
                auto& me = *static_cast<TestClient*> (self);
                me.process (me, frames);
                return 0; },
            this);
        return jack_activate (client) == 0;
    }

    float* buffer (size_t port, jack_nframes_t frames) { return static_cast<float*> (jack_port_get_buffer (ports[port], frames)); }

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;

private:
    std::function<void (TestClient&, jack_nframes_t)> process;
};

// Two channels with no two samples alike for long, never an exact zero.
float signal (int channel, int64_t frame)
{
    const auto t = (double) (frame % 96000);
    const auto swell = 0.2 + 1.6 * std::abs (std::sin (t * 0.00007 + channel));
    return (float) (swell * std::sin (t * (0.011 + 0.004 * channel)) + 0.001);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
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
    const std::vector<std::string> options { "--mode", "potato", "--tone", "1.37", "--power", "1.62", "--in", "2.5", "--out", "0.8" };
    SnarlixAudioProcessor configured;
    auto* mode = configured.getValueTreeState().getParameter (ParamIDs::mode);
    mode->setValueNotifyingHost (mode->getValueForText ("Potato"));
    TestHelpers::setRaw (configured, ParamIDs::tone, 1.37f);
    TestHelpers::setRaw (configured, ParamIDs::power, 1.62f);
    TestHelpers::setRaw (configured, ParamIDs::inGain, 2.5f);
    TestHelpers::setRaw (configured, ParamIDs::outGain, 0.8f);
    juce::MemoryBlock state;
    configured.getStateInformation (state);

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

    // Its own X server: the Standalone opens its window. It goes after the
    // test's JACK clients below (destroyed first, in reverse order): a
    // client that closes after a member of the graph was killed can wait
    // for the server forever.
    Spawned standalone ({ "xvfb-run", "-a", SNARLIX_STANDALONE_PATH }, work.getChildFile ("standalone.log"));

    TestClient watcher ("snarlix-test-watcher", [] (TestClient&, jack_nframes_t) {});
    ASSERT_NE (watcher.client, nullptr);
    const char* inputs[] { "Snarlix:in_1", "Snarlix:in_2" };
    const char* outputs[] { "Snarlix:out_1", "Snarlix:out_2" };
    const auto portsUp = [&]
    {
        for (const auto* name : { inputs[0], inputs[1], outputs[0], outputs[1] })
            if (jack_port_by_name (watcher.client, name) == nullptr)
                return false;
        return true;
    };
    for (int i = 0; i < 600 && ! portsUp() && ! standalone.finished(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (portsUp()) << "the Standalone registered no JACK ports\n"
                            << work.getChildFile ("standalone.log").loadFileAsString();

    // The source plays from its first cycle; the sink keeps the signal as it
    // left the source and the Standalone's output of the same cycle.
    std::atomic<int64_t> played { 0 };
    TestClient source ("snarlix-test-source", [&] (TestClient& me, jack_nframes_t frames)
                       {
                           const auto start = played.load();
                           for (size_t ch = 0; ch < channels; ++ch)
                           {
                               auto* out = me.buffer (ch, frames);
                               for (jack_nframes_t i = 0; i < frames; ++i)
                                   out[i] = signal ((int) ch, start + i);
                           }
                           played.store (start + frames); });
    source.addPort ("out_1", true);
    source.addPort ("out_2", true);

    juce::AudioBuffer<float> sent (channels, recordFrames), got (channels, recordFrames);
    std::atomic<bool> live { false }, recording { false };
    std::atomic<int> recorded { 0 };
    TestClient sink ("snarlix-test-sink", [&] (TestClient& me, jack_nframes_t frames)
                     {
                         // Until JUCE has seen the connections, its input is
                         // silence and every output sample the same.
                         const auto* first = me.buffer (2, frames);
                         for (jack_nframes_t i = 1; i < frames && ! live.load(); ++i)
                             if (first[i] != first[0])
                                 live.store (true);
                         if (! recording.load())
                             return;
                         const auto at = recorded.load();
                         const auto n = std::min ((int) frames, recordFrames - at);
                         // A full take: cycles until the test stops recording
                         // write nothing (nor ask for a pointer past the end).
                         if (n <= 0)
                             return;
                         for (int ch = 0; ch < channels; ++ch)
                         {
                             std::copy_n (me.buffer ((size_t) ch, frames), n, sent.getWritePointer (ch, at));
                             std::copy_n (me.buffer ((size_t) ch + 2, frames), n, got.getWritePointer (ch, at));
                         }
                         recorded.store (at + n); });
    sink.addPort ("sent_1", false);
    sink.addPort ("sent_2", false);
    sink.addPort ("got_1", false);
    sink.addPort ("got_2", false);
    // A cycle that misses its time is the machine's, not the plug-in's.
    std::atomic<int> xruns { 0 };
    jack_set_xrun_callback (
        sink.client, [] (void* count)
        {
            ++*static_cast<std::atomic<int>*> (count);
            return 0; },
        &xruns);
    ASSERT_TRUE (source.activate());
    ASSERT_TRUE (sink.activate());

    // The Standalone connected itself to the dummy driver's capture ports
    // when it opened the device; the test's source takes their place.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto capture = "system:capture_" + std::to_string (ch + 1);
        jack_disconnect (watcher.client, capture.c_str(), inputs[ch]);
        EXPECT_EQ (jack_connect (watcher.client, jack_port_name (source.ports[(size_t) ch]), inputs[ch]), 0);
        EXPECT_EQ (jack_connect (watcher.client, jack_port_name (source.ports[(size_t) ch]), jack_port_name (sink.ports[(size_t) ch])), 0);
        EXPECT_EQ (jack_connect (watcher.client, outputs[ch], jack_port_name (sink.ports[(size_t) ch + 2])), 0);
    }

    for (int i = 0; i < 600 && ! live.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    ASSERT_TRUE (live.load()) << "no sound came out of the Standalone's JACK ports";
    // A few cycles more, so both channels are surely connected inside.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // The take runs in JACK's freewheel mode, the mode of an export: the
    // server runs each cycle once every client has finished the one before,
    // so a busy machine (an instrumented build beside a parallel suite)
    // slows the take down instead of dropping cycles from it. Should a take
    // still have an xrun in it, it is taken again (a few times at most). The
    // server reports an xrun from its own thread a while after the late
    // cycle, which can be one of a take's last: the count is read once the
    // reports of the whole take have surely arrived.
    ASSERT_EQ (jack_set_freewheel (watcher.client, 1), 0);
    bool clean = false;
    for (int take = 0; take < 8 && ! clean; ++take)
    {
        recorded.store (0);
        const auto xrunsBefore = xruns.load();
        recording.store (true);
        for (int i = 0; i < 600 && recorded.load() < recordFrames; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        recording.store (false);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        clean = xruns.load() == xrunsBefore;
    }
    jack_set_freewheel (watcher.client, 0);
    ASSERT_EQ (recorded.load(), recordFrames);
    ASSERT_TRUE (clean) << "every take had an xrun in it: the machine is too busy to judge the audio";

    const auto in = work.getChildFile ("sent.wav"), out = work.getChildFile ("rendered.wav");
    ASSERT_TRUE (writeWav (in, sent));
    auto args = options;
    args.push_back (in.getFullPathName().toStdString());
    args.push_back (out.getFullPathName().toStdString());
    const auto render = ToolRun::run (args);
    ASSERT_EQ (render.exitCode, 0) << render.err;
    const auto rendered = readWav (out);
    EXPECT_TRUE (TestHelpers::bitIdentical (rendered, got)) << xruns.load() << " xrun(s) reported in all, none in this take";
    // And not by chance: the Standalone changed the signal.
    EXPECT_FALSE (TestHelpers::bitIdentical (sent, got));
}
