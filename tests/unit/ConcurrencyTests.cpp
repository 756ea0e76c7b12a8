#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <vector>

// The audio thread plays on while the other callers do what they may do at
// any time: the host automates parameters from its own threads and saves and
// restores the state, and the message thread (this test's main thread, with
// its timers running) saves, loads and steps through presets. Run under
// ThreadSanitizer by scripts/sanitize.sh; the time is bounded.
namespace
{
constexpr const auto& allIds = ParamIDs::all;

constexpr auto runTime = std::chrono::milliseconds (1500);

struct AudioThread
{
    explicit AudioThread (SnarlixAudioProcessor& p)
        : processor (p)
    {
        source.setSize (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.9f * std::sin (0.05f * static_cast<float> (i + 17 * ch)));
        buffer.makeCopyOf (source);
        thread = std::thread ([this]
                              { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        juce::MidiBuffer midi;
        while (running)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto y = buffer.getSample (ch, i);
                    // No shaped sample is larger than OUT's maximum, and a
                    // bypassed one is the input.
                    if (! std::isfinite (y) || std::abs (y) > 5.0f)
                        badSamples.fetch_add (1);
                }
            blocks.fetch_add (1);
        }
    }

    SnarlixAudioProcessor& processor;
    juce::AudioBuffer<float> source, buffer;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, badSamples { 0 };
    std::thread thread;
};

// The host's automation: any normalised value, from any thread. A host
// automates one parameter from one place at a time, so each of the two
// automation threads of a test takes its own half of the parameters
// (`half` 0 or 1); two threads in one parameter's change gesture at once
// is no host's doing.
std::thread automation (SnarlixAudioProcessor& p, std::atomic<bool>& running, int seed, int half)
{
    return std::thread ([&p, &running, seed, half]
                        {
        juce::Random rng (seed);
        const auto& params = p.getParameters();
        while (running)
        {
            auto* param = params[half + 2 * rng.nextInt ((params.size() - half + 1) / 2)];
            param->beginChangeGesture();
            param->setValueNotifyingHost (rng.nextFloat());
            param->endChangeGesture();
        } });
}

// The host's project saves and reopenings, on a thread of its own.
std::thread hostState (SnarlixAudioProcessor& p, std::atomic<bool>& running, std::atomic<long>& rounds)
{
    return std::thread ([&p, &running, &rounds]
                        {
        juce::MemoryBlock older, newer;
        p.getStateInformation (older);
        while (running)
        {
            p.getStateInformation (newer);
            p.setStateInformation (older.getData(), static_cast<int> (older.getSize()));
            std::swap (older, newer);
            rounds.fetch_add (1);
        } });
}

void messageThreadPresetWork (SnarlixAudioProcessor& p, int round)
{
    auto& presets = p.getPresetManager();
    presets.savePreset ("Alpha");
    presets.savePreset ("Beta");
    presets.loadPreset (round % 2 == 0 ? "Alpha" : "Beta");
    (void) presets.loadNextPreset();
    (void) presets.loadPreviousPreset();
    (void) presets.getAllPresets();
    (void) presets.getCurrentPreset();
}

void expectTreeAndParametersAgree (SnarlixAudioProcessor& p)
{
    auto& apvts = p.getValueTreeState();
    const auto tree = apvts.copyState();
    EXPECT_TRUE (tree.hasType (Snarlix::treeType));

    std::set<juce::String> ids;
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            ids.insert (child.getProperty ("id").toString());
    EXPECT_EQ (ids.size(), allIds.size());

    for (const auto* id : allIds)
    {
        const auto raw = apvts.getRawParameterValue (id)->load();
        const auto range = apvts.getParameter (id)->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw)) << id;
        EXPECT_GE (raw, range.start) << id;
        EXPECT_LE (raw, range.end) << id;

        const auto child = tree.getChildWithProperty ("id", juce::String (id));
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_EQ (static_cast<float> (child.getProperty ("value")), raw) << id;
        EXPECT_EQ (apvts.getParameter (id)->convertFrom0to1 (apvts.getParameter (id)->getValue()), raw) << id;
    }
}

} // namespace

// The host's own threads: audio, automation and state save and restore, with
// the message thread's timers (the parameter state's flush into the tree,
// the oscilloscope's repaint) running.
TEST (Concurrency, HostThreadsAutomateSaveAndRestoreWhileAudioPlays)
{
    SnarlixAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<long> stateRounds { 0 };

    AudioThread audio (p);
    std::vector<std::thread> others;
    others.push_back (automation (p, running, 1, 0));
    others.push_back (automation (p, running, 2, 1));
    others.push_back (hostState (p, running, stateRounds));

    const auto end = std::chrono::steady_clock::now() + runTime;
    while (std::chrono::steady_clock::now() < end)
        TestHelpers::pumpMessagesFor (2);

    running = false;
    for (auto& t : others)
        t.join();
    audio.stop();
    TestHelpers::pumpMessagesFor (2);

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (stateRounds.load(), 0);
    EXPECT_EQ (audio.badSamples.load(), 0);

    // A restore that lands while automation sets the same parameter can
    // leave JUCE's parameter state with the restored value in the tree and
    // the automated one playing: both threads' change callbacks see the new
    // value already stored and skip marking the tree stale. It lasts until
    // the parameter's next change, which is what a host's next automation
    // point or a touch of the control makes; check that it heals there.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getValue() < 0.5f ? 1.0f : 0.0f);
    expectTreeAndParametersAgree (p);
}

// The message thread's own work: presets, and the state calls that the
// VST3 and AU hosts make on that thread, while the audio thread plays and
// automation arrives from other threads.
TEST (Concurrency, MessageThreadPresetsAndStateWhileAudioAndAutomationRun)
{
    SnarlixAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };

    AudioThread audio (p);
    std::vector<std::thread> others;
    others.push_back (automation (p, running, 3, 0));
    others.push_back (automation (p, running, 4, 1));

    int rounds = 0;
    juce::MemoryBlock state;
    const auto end = std::chrono::steady_clock::now() + runTime;
    while (std::chrono::steady_clock::now() < end)
    {
        messageThreadPresetWork (p, rounds);
        if (rounds % 3 == 0)
            p.getStateInformation (state);
        else
            p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        TestHelpers::pumpMessagesFor (2);
        ++rounds;
    }

    running = false;
    for (auto& t : others)
        t.join();
    audio.stop();
    TestHelpers::pumpMessagesFor (2);

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (rounds, 0);
    EXPECT_EQ (audio.badSamples.load(), 0);
    expectTreeAndParametersAgree (p);

    const auto presets = p.getPresetManager().getAllPresets();
    EXPECT_TRUE (presets.contains ("Alpha"));
    EXPECT_TRUE (presets.contains ("Beta"));
    EXPECT_TRUE (presets.contains (p.getPresetManager().getCurrentPreset()));
}

// A host builds and deletes instances on threads of its own while the
// message thread (here this test's main thread; in JUCE's LV2 client a
// thread of the framework's own) runs the framework's timers. Each
// instance plays for a few timer periods, so timer callbacks would fall
// due while other threads build and delete theirs. An object destroyed
// under a running callback is a use after free that ThreadSanitizer
// reports and JUCE's assertions (scripts/sanitize.sh) stop at; an
// instance runs no timer while no window shows it.
TEST (Concurrency, InstancesBuiltAndDeletedOnHostThreadsWhileScopeTimersRun)
{
    constexpr int hostThreads = 4, instancesPerThread = 10;
    std::atomic<int> finished { 0 };
    std::atomic<long> blocks { 0 };

    std::vector<std::thread> hosts;
    for (int t = 0; t < hostThreads; ++t)
        hosts.emplace_back ([&, t]
                            {
            juce::Random rng (100 + t);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int i = 0; i < instancesPerThread; ++i)
            {
                auto p = std::make_unique<SnarlixAudioProcessor>();
                p->prepareToPlay (48000.0, 256);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (5 + rng.nextInt (60));
                do
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int n = 0; n < buffer.getNumSamples(); ++n)
                            buffer.setSample (ch, n, 0.8f * std::sin (0.05f * static_cast<float> (n + 31 * i)));
                    p->processBlock (buffer, midi);
                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                } while (std::chrono::steady_clock::now() < until);
                p.reset();
            }
            finished.fetch_add (1); });

    // Thirty seconds is far more than the work takes even under a
    // sanitizer; a host thread stuck on the lock fails here, not in CI's
    // time-out.
    const bool done = TestHelpers::pumpMessagesUntil ([&]
                                                      { return finished.load() == hostThreads; },
                                                      30000);
    EXPECT_TRUE (done) << "the host threads did not finish";
    if (! done)
        std::abort();
    for (auto& h : hosts)
        h.join();
    // Timer messages posted before the last instance went are delivered now.
    TestHelpers::pumpMessagesFor (50);

    EXPECT_GE (blocks.load(), static_cast<long> (hostThreads * instancesPerThread));
}

// A host's message thread that waits for its own worker while the worker
// builds an instance, and again while it deletes one that a window showed
// in between. Nothing the instance does may wait for the message thread:
// a lock on it would hang the host for good.
TEST (Concurrency, InstanceBuiltAndDeletedOnAWorkerWhileTheMessageThreadWaits)
{
    const auto onWorker = [] (std::function<void()> work)
    {
        auto done = std::async (std::launch::async, std::move (work));
        // This thread is the message thread, and it dispatches nothing
        // while it waits, as the host's does.
        const bool finished = done.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
        EXPECT_TRUE (finished) << "the worker waits for the message thread";
        if (! finished)
            std::abort(); // the worker is stuck for good
        done.get();
    };

    std::unique_ptr<SnarlixAudioProcessor> p;
    onWorker ([&]
              {
        p = std::make_unique<SnarlixAudioProcessor>();
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (0, n, std::sin (0.05f * static_cast<float> (n)));
            p->processBlock (buffer, midi);
        } });

    {
        // The window shows it for a few repaints.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        TestHelpers::pumpMessagesFor (60);
    }

    onWorker ([&]
              { p.reset(); });

    // And one built and deleted on the worker at once.
    onWorker ([]
              {
        auto q = std::make_unique<SnarlixAudioProcessor>();
        q.reset(); });
    TestHelpers::pumpMessagesFor (30);
}
