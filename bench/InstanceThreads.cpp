// N real SnarlixAudioProcessor instances, each played on a thread of its
// own, all at once, as a host plays N tracks on its audio threads: blocks
// of 64 stereo frames, per mode, and the mean and worst time of a block.
// The threads play back to back without waiting for a deadline, so any
// contention between instances shows at its strongest. With --vst3 the
// instances are those of a built VST3, loaded through JUCE's VST3 hosting.
//
//   snarlix-bench-threads [--vst3 PATH] [BLOCKS] [N ...]
//   defaults: 4000 blocks; 1 2 4 8 and the core count

#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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
    double meanMicroseconds, medianMicroseconds, p99Microseconds, worstMicroseconds;
};

// Makes one instance: ours in this process, or one of the loaded VST3.
using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

// TONE 1.4, POWER 1.6, IN 1.5, OUT 0.8 and the mode, normalised, set by
// index as a VST3 host sets them (TONE, POWER, IN, OUT, BYPASS, MODE).
void configure (juce::AudioProcessor& p, int mode)
{
    const float normalised[] = { 0.4f, 0.6f, 0.3f, 0.16f, 0.0f, static_cast<float> (mode) / 2.0f };
    const auto& parameters = p.getParameters();
    for (int i = 0; i < 6 && i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (normalised[i]);
}

Result play (const Factory& make, int mode, int instances, int blocks)
{
    struct Track
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        std::vector<double> times;
    };
    std::vector<std::unique_ptr<Track>> tracks;
    for (int t = 0; t < instances; ++t)
    {
        auto track = std::make_unique<Track>();
        track->processor = make();
        configure (*track->processor, mode);
        track->processor->setPlayConfigDetails (2, 2, sampleRate, frames);
        track->processor->prepareToPlay (sampleRate, frames);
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
                t->processor->processBlock (buffer, midi);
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
    for (auto& track : tracks)
        track->processor->releaseResources();
    std::sort (all.begin(), all.end());
    double sum = 0;
    for (const double v : all)
        sum += v;
    const auto at = [&] (double q)
    { return all[static_cast<size_t> (q * static_cast<double> (all.size() - 1))]; };
    return { sum / static_cast<double> (all.size()), at (0.5), at (0.99), all.back() };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    int blocks = 4000;
    bool blocksGiven = false;
    std::set<int> counts;
    Factory make = []
    { return std::make_unique<SnarlixAudioProcessor>(); };
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String source = "SnarlixAudioProcessor in this process";

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--vst3") == 0)
        {
            if (++i == argc)
            {
                std::fprintf (stderr, "snarlix-bench-threads: --vst3 needs the path of a .vst3 bundle\n");
                return 2;
            }
            vst3.findAllTypesForFile (types, argv[i]);
            if (types.isEmpty())
            {
                std::fprintf (stderr, "snarlix-bench-threads: no VST3 plug-in in \"%s\"\n", argv[i]);
                return 1;
            }
            source = "the VST3 " + juce::String (argv[i]);
            make = [&]() -> std::unique_ptr<juce::AudioProcessor>
            {
                juce::String error;
                return vst3.createInstanceFromDescription (*types.getFirst(), sampleRate, frames, error);
            };
            continue;
        }
        char* end = nullptr;
        const long v = std::strtol (argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || v < 1 || v > 1'000'000)
        {
            std::fprintf (stderr, "snarlix-bench-threads: \"%s\" is not a positive number\n", argv[i]);
            return 2;
        }
        if (! blocksGiven)
        {
            blocks = static_cast<int> (v);
            blocksGiven = true;
        }
        else
            counts.insert (static_cast<int> (v));
    }
    if (counts.empty())
        counts = { 1, 2, 4, 8, static_cast<int> (std::max (1u, std::thread::hardware_concurrency())) };

    // The whole sweep runs several times, the modes taking turns at each
    // count, so that a change in the machine's load meets every row alike.
    constexpr int sweeps = 3;
    const char* names[] = { "Crunch", "Potato", "Hiss" };
    std::map<std::pair<int, int>, std::vector<Result>> results;
    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (const int n : counts)
            for (const int mode : { 2, 1, 0 })
                results[{ mode, n }].push_back (play (make, mode, n, blocks));

    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto summary = [&] (int mode, int n)
    {
        std::vector<double> means, medians, p99s;
        double worst = 0;
        for (const auto& r : results[{ mode, n }])
        {
            means.push_back (r.meanMicroseconds);
            medians.push_back (r.medianMicroseconds);
            p99s.push_back (r.p99Microseconds);
            worst = std::max (worst, r.worstMicroseconds);
        }
        return Result { median (means), median (medians), median (p99s), worst };
    };

    std::printf ("%s; %d blocks of %d stereo frames per instance (budget at 48 kHz: %.0f us); median of %d sweeps, worst of all\n\n",
                 source.toRawUTF8(), blocks, frames, 1.0e6 * frames / sampleRate, sweeps);
    // A preempted block weighs on the mean; the median block shows the
    // cost of the code itself.
    std::printf ("| mode | instances on their own threads | mean per block us | mean / mean of one | median block us | median / median of one "
                 "| 99th percentile us | worst block us |\n");
    std::printf ("|---|---|---|---|---|---|---|---|\n");
    for (const int mode : { 2, 1, 0 })
    {
        const auto one = summary (mode, *counts.begin());
        for (const int n : counts)
        {
            const auto r = summary (mode, n);
            std::printf ("| %s | %d | %.1f | %.2f | %.1f | %.2f | %.1f | %.0f |\n", names[mode], n, r.meanMicroseconds,
                         r.meanMicroseconds / one.meanMicroseconds, r.medianMicroseconds, r.medianMicroseconds / one.medianMicroseconds,
                         r.p99Microseconds, r.worstMicroseconds);
        }
    }
    return 0;
}
