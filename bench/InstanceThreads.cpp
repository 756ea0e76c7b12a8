// N real SnarlixAudioProcessor instances, each played on a thread of its
// own, all at once, as a host plays N tracks on its audio threads: blocks
// of 64 stereo frames, per mode, and the mean and worst time of a block.
// The threads play back to back without waiting for a deadline, so any
// contention between instances shows at its strongest.
//
//   snarlix-bench-threads [BLOCKS] [N ...]     defaults: 4000 blocks; 1 2 4 8 and the core count

#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr int frames = 64;
constexpr double sampleRate = 48000.0;

struct Result
{
    double meanMicroseconds, p99Microseconds, worstMicroseconds;
};

void set (SnarlixAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

Result play (int mode, int instances, int blocks)
{
    struct Track
    {
        SnarlixAudioProcessor processor;
        std::vector<double> times;
    };
    std::vector<std::unique_ptr<Track>> tracks;
    for (int t = 0; t < instances; ++t)
    {
        auto track = std::make_unique<Track>();
        auto& p = track->processor;
        set (p, ParamIDs::mode, static_cast<float> (mode));
        set (p, ParamIDs::tone, 1.4f);
        set (p, ParamIDs::power, 1.6f);
        set (p, ParamIDs::inGain, 1.5f);
        set (p, ParamIDs::outGain, 0.8f);
        p.prepareToPlay (sampleRate, frames);
        track->times.reserve (static_cast<size_t> (blocks));
        tracks.push_back (std::move (track));
    }

    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (auto& track : tracks)
        threads.emplace_back ([&, t = track.get()]
                              {
            juce::AudioBuffer<float> buffer (2, frames);
            juce::MidiBuffer midi;
            ready.fetch_add (1);
            while (! go.load())
                std::this_thread::yield();
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < frames; ++i)
                        buffer.setSample (ch, i, 0.8f * std::sin (0.03f * static_cast<float> (b * frames + i) + static_cast<float> (ch)));
                const auto start = std::chrono::steady_clock::now();
                t->processor.processBlock (buffer, midi);
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                t->times.push_back (took.count());
            } });
    while (ready.load() < instances)
        std::this_thread::yield();
    go = true;
    for (auto& thread : threads)
        thread.join();

    std::vector<double> all;
    for (auto& track : tracks)
        all.insert (all.end(), track->times.begin(), track->times.end());
    std::sort (all.begin(), all.end());
    double sum = 0;
    for (const double v : all)
        sum += v;
    return { sum / static_cast<double> (all.size()), all[static_cast<size_t> (0.99 * static_cast<double> (all.size() - 1))], all.back() };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    int blocks = 4000;
    std::set<int> counts;
    for (int i = 1; i < argc; ++i)
    {
        char* end = nullptr;
        const long v = std::strtol (argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || v < 1 || v > 1'000'000)
        {
            std::fprintf (stderr, "snarlix-bench-threads: \"%s\" is not a positive number\n", argv[i]);
            return 2;
        }
        if (i == 1)
            blocks = static_cast<int> (v);
        else
            counts.insert (static_cast<int> (v));
    }
    if (counts.empty())
        counts = { 1, 2, 4, 8, static_cast<int> (std::max (1u, std::thread::hardware_concurrency())) };

    const char* names[] = { "Crunch", "Potato", "Hiss" };
    std::printf ("%d blocks of %d stereo frames per instance (budget at 48 kHz: %.0f us)\n\n", blocks, frames, 1.0e6 * frames / sampleRate);
    std::printf ("| mode | instances on their own threads | mean per block us | 99th percentile us | worst block us |\n");
    std::printf ("|---|---|---|---|---|\n");
    for (const int mode : { 2, 1, 0 })
        for (const int n : counts)
        {
            const auto r = play (mode, n, blocks);
            std::printf ("| %s | %d | %.1f | %.1f | %.0f |\n", names[mode], n, r.meanMicroseconds, r.p99Microseconds, r.worstMicroseconds);
            std::fflush (stdout);
        }
    return 0;
}
