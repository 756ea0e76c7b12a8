#pragma once

// A take through a program under test on the test's own JACK server (see
// PrivateJackServer in Spawned.h): a source client of the test plays a
// known stereo signal into the program's input ports, and a sink client
// records the program's output ports and the signal itself in the same
// cycles, so the two can be compared sample for sample with what
// snarlix-render makes of the signal.

#include <juce_audio_formats/juce_audio_formats.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "Spawned.h"
#include "TestHelpers.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace JackTake
{
// The settings the JACK hosts play, far from the defaults so that a match
// shows they arrived: as snarlix-render's options, and as the plug-in's
// state a host restores.
inline const std::vector<std::string> settingsOptions { "--mode", "potato", "--tone", "1.37", "--power", "1.62", "--in", "2.5", "--out", "0.8" };

inline juce::MemoryBlock settingsState()
{
    SnarlixAudioProcessor configured;
    auto* mode = configured.getValueTreeState().getParameter (ParamIDs::mode);
    mode->setValueNotifyingHost (mode->getValueForText ("Potato"));
    TestHelpers::setRaw (configured, ParamIDs::tone, 1.37f);
    TestHelpers::setRaw (configured, ParamIDs::power, 1.62f);
    TestHelpers::setRaw (configured, ParamIDs::inGain, 2.5f);
    TestHelpers::setRaw (configured, ParamIDs::outGain, 0.8f);
    juce::MemoryBlock state;
    configured.getStateInformation (state);
    return state;
}

constexpr int channels = 2;

// One JACK client of this process, with its ports and process callback.
class TestClient
{
public:
    // `role` names the client, made unique to this process.
    TestClient (const char* role, std::function<void (TestClient&, jack_nframes_t)> processIn)
        : process (std::move (processIn))
    {
        jack_status_t status {};
        client = jack_client_open (uniqueClientName (role).c_str(), JackNoStartServer, &status);
    }

    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    TestClient (const TestClient&) = delete;
    TestClient& operator= (const TestClient&) = delete;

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
inline float signal (int channel, int64_t frame)
{
    const auto t = (double) (frame % 96000);
    const auto swell = 0.2 + 1.6 * std::abs (std::sin (t * 0.00007 + channel));
    return (float) (swell * std::sin (t * (0.011 + 0.004 * channel)) + 0.001);
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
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

// The test's three clients: a watcher that looks up ports and makes the
// connections, the source and the sink. Made once the program under test
// runs, and so closed before it is stopped: a client that closes after a
// member of the graph was killed can wait for the server forever.
class Take
{
public:
    explicit Take (int framesIn)
        : sent (channels, framesIn), got (channels, framesIn), frames (framesIn)
    {
        source.addPort ("out_1", true);
        source.addPort ("out_2", true);
        for (const auto* name : { "sent_1", "sent_2", "got_1", "got_2" })
            sink.addPort (name, false);
        // A cycle that misses its time is the machine's, not the plug-in's.
        jack_set_xrun_callback (
            sink.client, [] (void* count)
            {
                ++*static_cast<std::atomic<int>*> (count);
                return 0; },
            &xruns);
    }

    Take (const Take&) = delete;
    Take& operator= (const Take&) = delete;

    bool opened() const { return watcher.client != nullptr && source.client != nullptr && sink.client != nullptr; }

    bool portsExist (const std::vector<std::string>& names) const
    {
        return std::all_of (names.begin(), names.end(), [this] (const auto& name)
                            { return jack_port_by_name (watcher.client, name.c_str()) != nullptr; });
    }

    // Waits up to `seconds` for the ports while `running` says the program
    // still runs.
    bool waitForPorts (const std::vector<std::string>& names, int seconds, const std::function<bool()>& running) const
    {
        for (int i = 0; i < seconds * 20 && ! portsExist (names) && running(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return portsExist (names);
    }

    // Starts the source and the sink and connects them: the source into
    // the program's inputs and the sink's "sent" ports, the program's
    // outputs into the sink's "got" ports. False if any step failed.
    bool connect (const std::array<std::string, channels>& inputs, const std::array<std::string, channels>& outputs)
    {
        bool ok = source.activate() && sink.activate();
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* from = jack_port_name (source.ports[ch]);
            ok = jack_connect (watcher.client, from, inputs[ch].c_str()) == 0 && ok;
            ok = jack_connect (watcher.client, from, jack_port_name (sink.ports[ch])) == 0 && ok;
            ok = jack_connect (watcher.client, outputs[ch].c_str(), jack_port_name (sink.ports[ch + 2])) == 0 && ok;
        }
        return ok;
    }

    // Until the program has seen the connections, its input is silence and
    // every output sample the same: the sink waits for one that differs,
    // then a few cycles more, so both channels are surely connected inside.
    bool waitUntilLive (int seconds)
    {
        for (int i = 0; i < seconds * 20 && ! live.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (! live.load())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        return true;
    }

    // The take runs in JACK's freewheel mode, the mode of an export: the
    // server runs each cycle once every client has finished the one before,
    // so a busy machine (an instrumented build beside a parallel suite)
    // slows the take down instead of dropping cycles from it. A program
    // that stops processing while the server freewheels (as some hosts do
    // unless they are exporting themselves) is recorded in real time.
    // Should a take still have an xrun in it, it is taken again (a few
    // times at most). The server reports an xrun from its own thread a
    // while after the late cycle, which can be one of a take's last: the
    // count is read once the reports of the whole take have surely arrived.
    // Returns "" or what went wrong.
    std::string record (bool freewheel = true)
    {
        if (freewheel && jack_set_freewheel (watcher.client, 1) != 0)
            return "the server did not start freewheeling";
        bool clean = false;
        for (int take = 0; take < 8 && ! clean; ++take)
        {
            recorded.store (0);
            const auto xrunsBefore = xruns.load();
            recording.store (true);
            for (int i = 0; i < 600 && recorded.load() < frames; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            recording.store (false);
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            clean = xruns.load() == xrunsBefore;
        }
        if (freewheel)
            jack_set_freewheel (watcher.client, 0);
        if (recorded.load() != frames)
            return "the take stopped after " + std::to_string (recorded.load()) + " of " + std::to_string (frames) + " frames";
        if (! clean)
            return "every take had an xrun in it: the machine is too busy to judge the audio";
        return {};
    }

    jack_client_t* control() const { return watcher.client; }
    int xrunCount() const { return xruns.load(); }

    // What the source played and what came out, in the same cycles.
    juce::AudioBuffer<float> sent, got;

private:
    void play (TestClient& me, jack_nframes_t n)
    {
        const auto start = played.load();
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* out = me.buffer (ch, n);
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = signal ((int) ch, start + i);
        }
        played.store (start + n);
    }

    void keep (TestClient& me, jack_nframes_t n)
    {
        const auto* first = me.buffer (2, n);
        for (jack_nframes_t i = 1; i < n && ! live.load(); ++i)
            if (first[i] != first[0])
                live.store (true);
        if (! recording.load())
            return;
        const auto at = recorded.load();
        const auto count = std::min ((int) n, frames - at);
        // A full take: cycles until the test stops recording write nothing
        // (nor ask for a pointer past the end).
        if (count <= 0)
            return;
        for (int ch = 0; ch < channels; ++ch)
        {
            std::copy_n (me.buffer ((size_t) ch, n), count, sent.getWritePointer (ch, at));
            std::copy_n (me.buffer ((size_t) ch + 2, n), count, got.getWritePointer (ch, at));
        }
        recorded.store (at + count);
    }

    const int frames;
    std::atomic<int64_t> played { 0 };
    std::atomic<bool> live { false }, recording { false };
    std::atomic<int> recorded { 0 }, xruns { 0 };
    TestClient watcher { "watcher", [] (TestClient&, jack_nframes_t) {} };
    TestClient source { "source", [this] (TestClient& me, jack_nframes_t n)
                        { play (me, n); } };
    TestClient sink { "sink", [this] (TestClient& me, jack_nframes_t n)
                      { keep (me, n); } };
};
} // namespace JackTake
