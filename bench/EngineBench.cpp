// processBlock of the real processor, per mode and bypassed, against a
// "floor" per mode: a loop over the same samples that makes only the
// library calls the mode's formula makes (sinf, tanhf, ... and Hiss's noise
// draw) on the arguments the formula gives them, with every result stored. The ratio
// engine / floor is what the engine's own arithmetic and the block's
// bookkeeping cost on top of the library. A second floor adds the
// oscilloscope push, the framework call every block makes; the shaping and
// the push are also timed alone. The engine runs on the math the processor
// chose at load (the vector replicas where they are proven); engine-scalar
// rows make it take the C library's scalar calls, as it does elsewhere, so
// the floor is what those calls alone cost.

#include <benchmark/benchmark.h>

#include "Dsp/FuzzEngine.h"
#include "Dsp/VectorMath.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int sourceFrames = 48000; // one second, walked through block by block

// A plucked-string-like test signal: decaying harmonics, some noise, peaks
// near 0.9, so every mode meets small and large samples.
const juce::AudioBuffer<float>& source()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (channels, sourceFrames);
        juce::Random random (7);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < sourceFrames; ++i)
            {
                const double t = static_cast<double> (i % 12000) / sampleRate;
                const double f = 110.0 * (1.0 + 0.5 * ch) * (1 + i / 12000);
                const double v = std::exp (-6.0 * t) * (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t) + 0.3 * std::sin (6.0 * juce::MathConstants<double>::pi * f * t));
                b.setSample (ch, i, static_cast<float> (v + 0.02 * (random.nextDouble() - 0.5)));
            }
        return b;
    }();
    return buffer;
}

struct Settings
{
    int mode = 0;
    bool bypass = false;
    float tone = 1.4f, power = 1.6f, inGain = 1.5f, outGain = 0.8f;
};

void setCounters (benchmark::State& state, int blockSize)
{
    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_sample"] = benchmark::Counter (frames * channels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// Walks through the test signal one block at a time.
struct Cursor
{
    int blockSize;
    int position = 0;
    void advance() noexcept { position = position + 2 * blockSize > sourceFrames ? 0 : position + blockSize; }
};

// processBlock of a real processor, one block of the test signal per call.
class EngineRun
{
public:
    EngineRun (const Settings& settings, int blockSize)
        : cursor { blockSize }, buffer (channels, blockSize)
    {
        auto& apvts = processor.getValueTreeState();
        for (const auto& [id, value] : { std::pair { ParamIDs::mode, static_cast<float> (settings.mode) },
                                         std::pair { ParamIDs::bypass, settings.bypass ? 1.0f : 0.0f },
                                         std::pair { ParamIDs::tone, settings.tone },
                                         std::pair { ParamIDs::power, settings.power },
                                         std::pair { ParamIDs::inGain, settings.inGain },
                                         std::pair { ParamIDs::outGain, settings.outGain } })
        {
            auto* p = apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void block()
    {
        const auto& in = source();
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, cursor.position, cursor.blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        cursor.advance();
    }

private:
    SnarlixAudioProcessor processor;
    Cursor cursor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The engine as it runs on this machine (the vector replicas where they were
// chosen at load), and the same engine made to take the C library's scalar
// calls, as it does wherever the replicas are not proven.
const FuzzEngine::VectorMath::Functions& chosenAtLoad()
{
    static const auto& chosen = FuzzEngine::VectorMath::active();
    return chosen;
}

struct ScalarCallsEngineRun
{
    EngineRun run;
    void block()
    {
        FuzzEngine::VectorMath::setActive (FuzzEngine::VectorMath::scalar());
        run.block();
        FuzzEngine::VectorMath::setActive (chosenAtLoad());
    }
};

void engine (benchmark::State& state, Settings settings, bool scalarCalls)
{
    const int blockSize = static_cast<int> (state.range (0));
    chosenAtLoad();
    FuzzEngine::VectorMath::setActive (scalarCalls ? FuzzEngine::VectorMath::scalar() : chosenAtLoad());
    EngineRun run (settings, blockSize);
    for (auto _ : state)
        run.block();
    FuzzEngine::VectorMath::setActive (chosenAtLoad());
    setCounters (state, blockSize);
}

// The engine's two parts on their own, to show where its time goes: the
// shaping (FuzzEngine::shapeBlock, no processor around it) and the push of
// channel 0 into a one-channel oscilloscope set up as the processor's.
void shapeOnly (benchmark::State& state, Settings settings)
{
    const int blockSize = static_cast<int> (state.range (0));
    const auto values = FuzzEngine::BlockValues::make (settings.tone, settings.power, settings.inGain, settings.outGain);
    FuzzEngine::NoiseGenerator noise;
    const auto& in = source();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    Cursor cursor { blockSize };
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, cursor.position, blockSize);
        juce::ScopedNoDenormals noDenormals;
        auto* const* pointers = buffer.getArrayOfWritePointers();
        FuzzEngine::shapeBlock (static_cast<FuzzEngine::Mode> (settings.mode), pointers, channels, blockSize, values, noise);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        cursor.advance();
    }
    setCounters (state, blockSize);
}

void pushOnly (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    juce::AudioVisualiserComponent oscilloscope (1);
    oscilloscope.setBufferSize (512);
    const auto& in = source();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    Cursor cursor { blockSize };
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, cursor.position, blockSize);
        oscilloscope.pushBuffer (buffer);
        benchmark::ClobberMemory();
        cursor.advance();
    }
    setCounters (state, blockSize);
}

// The arguments each library call of a mode receives, one row per call, in
// the engine's order (sample-major, then channel). Written out here from the
// formulas only to feed the floor realistic values; the timed loop of the
// floor does nothing but the calls.
std::vector<std::vector<float>> floorArguments (const Settings& s)
{
    const auto& in = source();
    std::vector<std::vector<float>> rows (s.mode == 0 ? 2 : (s.mode == 1 ? 6 : 4));
    const float pi = 3.1415927f;
    for (int i = 0; i < sourceFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const float u = in.getSample (ch, i) * s.inGain;
            if (s.mode == 0)
            {
                const float t = u * 2.0f;
                rows[0].push_back (t);
                rows[1].push_back ((t / (std::sin (t) + 1.0f)) * ((s.tone * s.power) * s.power));
            }
            else if (s.mode == 1)
            {
                const float a = std::sin ((std::tanh (u * s.tone) * pi) * s.power);
                const float v = u * pi;
                const float b = std::tanh ((((std::tanh (v) + a) * 0.5f) / pi) * FuzzEngine::Constants::potatoDrive);
                rows[0].push_back (u * s.tone);
                rows[1].push_back ((std::tanh (u * s.tone) * pi) * s.power);
                rows[2].push_back (v);
                rows[3].push_back ((((std::tanh (v) + a) * 0.5f) / pi) * FuzzEngine::Constants::potatoDrive);
                rows[4].push_back (v / (pi * pi));
                rows[5].push_back ((((std::tanh (v / (pi * pi)) + b) * FuzzEngine::Constants::c1) * FuzzEngine::Constants::potatoScale) * FuzzEngine::Constants::c2 * s.tone);
            }
            else
            {
                const float z = u; // the noise moves z by at most d * |u|
                const float sz = std::sin (z);
                const float tz = std::tan (sz);
                const float sh = std::sinh ((tz * s.power) * s.power);
                rows[0].push_back (z);
                rows[1].push_back (sz);
                rows[2].push_back ((tz * s.power) * s.power);
                rows[3].push_back (((sh * (s.power * 2.0f)) * 0.5f) * (s.tone * 3.0f));
            }
        }
    return rows;
}

// The engine's output for the whole test signal, from the per-sample
// formulas: what the floor with the oscilloscope pushes, so that the push
// sees the same values (its min/max branches depend on them).
juce::AudioBuffer<float> engineOutput (const Settings& s)
{
    juce::AudioBuffer<float> out (source());
    const auto values = FuzzEngine::BlockValues::make (s.tone, s.power, s.inGain, s.outGain);
    FuzzEngine::NoiseGenerator noise;
    for (int i = 0; i < sourceFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = out.getSample (ch, i);
            out.setSample (ch, i, s.mode == 0 ? FuzzEngine::crunch (x, values) : s.mode == 1 ? FuzzEngine::potato (x, values)
                                                                                             : FuzzEngine::hiss (x, values, noise));
        }
    return out;
}

// The floor, one block per call. withScope: it also makes the one call of
// the block callback that is neither the formula nor ours, the oscilloscope
// push, with the same overload on a two-channel block of the engine's output.
// Hiss's draw is the generator's, the call the engine makes.
class FloorRun
{
public:
    FloorRun (const Settings& s, int blockSize, bool scope)
        : settings (s), withScope (scope), cursor { blockSize }, args (floorArguments (s)), output (engineOutput (s)),
          oscilloscope (1), results (args.size(), std::vector<float> (static_cast<size_t> (blockSize * channels))),
          draws (static_cast<size_t> (blockSize * channels)), buffer (channels, blockSize)
    {
        oscilloscope.setBufferSize (512);
    }

    void block()
    {
        const int blockSize = cursor.blockSize;
        const int position = cursor.position;
        const size_t n = static_cast<size_t> (blockSize * channels);

        // The same block copy the engine benchmark makes.
        const auto& in = source();
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, position, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        const size_t base = static_cast<size_t> (position) * channels;
        if (settings.mode == 0)
            for (size_t k = 0; k < n; ++k)
            {
                results[0][k] = std::sin (args[0][base + k]);
                results[1][k] = std::tanh (args[1][base + k]);
            }
        else if (settings.mode == 1)
            for (size_t k = 0; k < n; ++k)
            {
                results[0][k] = std::tanh (args[0][base + k]);
                results[1][k] = std::sin (args[1][base + k]);
                results[2][k] = std::tanh (args[2][base + k]);
                results[3][k] = std::tanh (args[3][base + k]);
                results[4][k] = std::tanh (args[4][base + k]);
                results[5][k] = std::tanh (args[5][base + k]);
            }
        else
            for (size_t k = 0; k < n; ++k)
            {
                draws[k] = noise.next();
                results[0][k] = std::sin (args[0][base + k]);
                results[1][k] = std::tan (args[1][base + k]);
                results[2][k] = std::sinh (args[2][base + k]);
                results[3][k] = std::tanh (args[3][base + k]);
            }

        if (withScope)
        {
            const float* const block[] = { output.getReadPointer (0, position), output.getReadPointer (1, position) };
            oscilloscope.pushBuffer (juce::AudioBuffer<float> (const_cast<float* const*> (block), channels, blockSize));
        }

        for (auto& r : results)
            benchmark::DoNotOptimize (r.data());
        benchmark::DoNotOptimize (draws.data());
        benchmark::ClobberMemory();
        cursor.advance();
    }

private:
    Settings settings;
    bool withScope;
    Cursor cursor;
    std::vector<std::vector<float>> args;
    juce::AudioBuffer<float> output;
    juce::AudioVisualiserComponent oscilloscope;
    std::vector<std::vector<float>> results;
    std::vector<int> draws;
    FuzzEngine::NoiseGenerator noise;
    juce::AudioBuffer<float> buffer;
};

void floorLoop (benchmark::State& state, Settings settings, bool withScope)
{
    const int blockSize = static_cast<int> (state.range (0));
    FloorRun run (settings, blockSize, withScope);
    for (auto _ : state)
        run.block();
    setCounters (state, blockSize);
}

// "crunch", "potato", "hiss": the modes' names as benchmark names.
std::string benchName (int mode)
{
    return juce::String (FuzzEngine::modeNames[mode]).toLowerCase().toStdString();
}

void registerAll()
{
    for (int mode = 0; mode < FuzzEngine::numModes; ++mode)
    {
        Settings s;
        s.mode = mode;
        const std::string name = benchName (mode);
        benchmark::RegisterBenchmark (("engine/" + name).c_str(), engine, s, false)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark (("engine-scalar/" + name).c_str(), engine, s, true)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark (("floor/" + name).c_str(), floorLoop, s, false)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark (("floor+scope/" + name).c_str(), floorLoop, s, true)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark (("shape/" + name).c_str(), shapeOnly, s)->Arg (64)->Arg (512)->UseRealTime();
    }
    Settings bypassed;
    bypassed.bypass = true;
    benchmark::RegisterBenchmark ("engine/bypass", engine, bypassed, false)->Arg (64)->Arg (512)->UseRealTime();
    benchmark::RegisterBenchmark ("push/scope", pushOnly)->Arg (64)->Arg (512)->UseRealTime();
}

// --- engine and floor interleaved ---------------------------------------
// On a shared machine the speed of a core drifts by tens of per cent within
// minutes, so an engine figure and a floor figure taken apart say little
// about each other. Here each pair of measurements is taken back to back on
// the same core: a short run of the engine, then as long a run of the floor
// (the order swapped every other pair, so a drift within a pair cancels
// out), and the ratio of the pair kept. The median of the ratios is the
// figure; the quartiles and extremes show how far single pairs spread.

// Stays on the core it started on, where the machine allows it.
bool pinToThisCore()
{
#if defined(__linux__)
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return false;
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (static_cast<size_t> (cpu), &set);
    return sched_setaffinity (0, sizeof set, &set) == 0;
#else
    return false;
#endif
}

template <typename Run>
double nanosecondsPerSample (Run& run, int blocks, int blockSize)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        run.block();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double> (blocks) * blockSize * channels);
}

double quantile (std::vector<double> v, double q)
{
    std::sort (v.begin(), v.end());
    const double at = q * static_cast<double> (v.size() - 1);
    const auto low = static_cast<size_t> (at);
    const auto high = std::min (low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - static_cast<double> (low));
}

int runInterleaved (int pairs)
{
    const bool pinned = pinToThisCore();
    std::printf ("Engine (%s), the same engine on the scalar calls, and the floor interleaved, %d rounds of about 2 ms per run and row, %s.\n\n",
                 chosenAtLoad().name, pairs, pinned ? "pinned to one core" : "not pinned (the machine does not allow it)");
    std::printf ("| mode | block | engine / scalar-call engine, median | quartiles | engine / floor, median | quartiles | engine / (floor + scope), median | engine ns/sample | scalar-call engine ns/sample | floor ns/sample | floor + scope ns/sample |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");

    for (int mode = 0; mode < FuzzEngine::numModes; ++mode)
        for (const int blockSize : { 64, 512 })
        {
            Settings s;
            s.mode = mode;
            EngineRun engineRun (s, blockSize);
            ScalarCallsEngineRun scalarRun { EngineRun (s, blockSize) };
            FloorRun floorRun (s, blockSize, false);
            FloorRun scopeRun (s, blockSize, true);

            // About 2 ms of work per run; one round first to warm caches.
            const int blocks = std::max (1, 2'000'000 / (blockSize * channels * 40));
            nanosecondsPerSample (engineRun, blocks, blockSize);
            nanosecondsPerSample (scalarRun, blocks, blockSize);
            nanosecondsPerSample (floorRun, blocks, blockSize);
            nanosecondsPerSample (scopeRun, blocks, blockSize);

            std::vector<double> scalarRatios, ratios, scopeRatios, engineTimes, scalarTimes, floorTimes, scopeTimes;
            for (int p = 0; p < pairs; ++p)
            {
                double e = 0, sc = 0, f = 0, fs = 0;
                if (p % 2 == 0)
                {
                    e = nanosecondsPerSample (engineRun, blocks, blockSize);
                    sc = nanosecondsPerSample (scalarRun, blocks, blockSize);
                    f = nanosecondsPerSample (floorRun, blocks, blockSize);
                    fs = nanosecondsPerSample (scopeRun, blocks, blockSize);
                }
                else
                {
                    fs = nanosecondsPerSample (scopeRun, blocks, blockSize);
                    f = nanosecondsPerSample (floorRun, blocks, blockSize);
                    sc = nanosecondsPerSample (scalarRun, blocks, blockSize);
                    e = nanosecondsPerSample (engineRun, blocks, blockSize);
                }
                scalarRatios.push_back (e / sc);
                ratios.push_back (e / f);
                scopeRatios.push_back (e / fs);
                engineTimes.push_back (e);
                scalarTimes.push_back (sc);
                floorTimes.push_back (f);
                scopeTimes.push_back (fs);
            }
            std::printf ("| %s | %d | %.3f | %.3f .. %.3f | %.3f | %.3f .. %.3f | %.3f | %.2f | %.2f | %.2f | %.2f |\n", benchName (mode).c_str(),
                         blockSize, quantile (scalarRatios, 0.5), quantile (scalarRatios, 0.25), quantile (scalarRatios, 0.75),
                         quantile (ratios, 0.5), quantile (ratios, 0.25), quantile (ratios, 0.75), quantile (scopeRatios, 0.5),
                         quantile (engineTimes, 0.5), quantile (scalarTimes, 0.5), quantile (floorTimes, 0.5), quantile (scopeTimes, 0.5));
            std::fflush (stdout);
        }
    return 0;
}

} // namespace

// "--interleaved[=PAIRS]" measures the engine / floor ratios pair by pair;
// anything else goes to Google Benchmark.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--interleaved" || arg.rfind ("--interleaved=", 0) == 0)
        {
            const int pairs = arg.size() > 14 ? std::atoi (arg.c_str() + 14) : 101;
            if (pairs < 1)
            {
                std::fprintf (stderr, "snarlix-bench: --interleaved needs a positive number of pairs\n");
                return 2;
            }
            return runInterleaved (pairs);
        }
    }

    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
