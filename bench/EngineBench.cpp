// processBlock of the real processor, per mode and bypassed, against a
// "floor" per mode: a loop over the same samples that makes only the
// library calls the mode's formula makes (sinf, tanhf, ... and rand) on the
// arguments the formula gives them, with every result stored. The ratio
// engine / floor is what the engine's own arithmetic and the block's
// bookkeeping cost on top of the library. A second floor adds the
// oscilloscope push, the framework call every block makes; the shaping and
// the push are also timed alone.

#include <benchmark/benchmark.h>

#include "FuzzEngine.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <vector>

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

void engine (benchmark::State& state, Settings settings)
{
    const int blockSize = static_cast<int> (state.range (0));
    SnarlixAudioProcessor processor;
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

    const auto& in = source();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, position, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        position = position + 2 * blockSize > sourceFrames ? 0 : position + blockSize;
    }
    setCounters (state, blockSize);
}

// The engine's two parts on their own, to show where its time goes: the
// shaping (FuzzEngine::shapeBlock, no processor around it) and the push of
// channel 0 into a one-channel oscilloscope set up as the processor's.
void shapeOnly (benchmark::State& state, Settings settings)
{
    const int blockSize = static_cast<int> (state.range (0));
    const auto values = FuzzEngine::BlockValues::make (settings.tone, settings.power, settings.inGain, settings.outGain);
    const auto& in = source();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, position, blockSize);
        juce::ScopedNoDenormals noDenormals;
        auto* const* pointers = buffer.getArrayOfWritePointers();
        switch (settings.mode)
        {
            case 0:
                FuzzEngine::shapeBlock<FuzzEngine::Mode::crunch> (pointers, channels, blockSize, values);
                break;
            case 1:
                FuzzEngine::shapeBlock<FuzzEngine::Mode::potato> (pointers, channels, blockSize, values);
                break;
            default:
                FuzzEngine::shapeBlock<FuzzEngine::Mode::hiss> (pointers, channels, blockSize, values);
                break;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        position = position + 2 * blockSize > sourceFrames ? 0 : position + blockSize;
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
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, ch, position, blockSize);
        oscilloscope.pushBuffer (buffer);
        benchmark::ClobberMemory();
        position = position + 2 * blockSize > sourceFrames ? 0 : position + blockSize;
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
                const float b = std::tanh ((((std::tanh (v) + a) * 0.5f) / pi) * 10.0f);
                rows[0].push_back (u * s.tone);
                rows[1].push_back ((std::tanh (u * s.tone) * pi) * s.power);
                rows[2].push_back (v);
                rows[3].push_back ((((std::tanh (v) + a) * 0.5f) / pi) * 10.0f);
                rows[4].push_back (v / (pi * pi));
                rows[5].push_back ((((std::tanh (v / (pi * pi)) + b) * 0.36363637f) * 2.0f) * 0.8f * s.tone);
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
    std::srand (1);
    for (int i = 0; i < sourceFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = out.getSample (ch, i);
            out.setSample (ch, i, s.mode == 0 ? FuzzEngine::crunch (x, values) : s.mode == 1 ? FuzzEngine::potato (x, values)
                                                                                             : FuzzEngine::hiss (x, values));
        }
    return out;
}

// withScope: the floor also makes the one call of the block callback that is
// neither the formula nor ours, the oscilloscope push, with the same overload
// on a two-channel block of the engine's output.
void floorLoop (benchmark::State& state, Settings settings, bool withScope)
{
    const int blockSize = static_cast<int> (state.range (0));
    const auto args = floorArguments (settings);
    const auto output = engineOutput (settings);
    juce::AudioVisualiserComponent oscilloscope (1);
    oscilloscope.setBufferSize (512);
    std::vector<std::vector<float>> results (args.size(), std::vector<float> (static_cast<size_t> (blockSize * channels)));
    std::vector<int> draws (static_cast<size_t> (blockSize * channels));
    const auto& in = source();
    juce::AudioBuffer<float> buffer (channels, blockSize);
    int position = 0;
    const size_t n = static_cast<size_t> (blockSize * channels);

    for (auto _ : state)
    {
        // The same block copy the engine benchmark makes.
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
                draws[k] = std::rand();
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
        position = position + 2 * blockSize > sourceFrames ? 0 : position + blockSize;
    }
    setCounters (state, blockSize);
}

void registerAll()
{
    const char* names[] = { "crunch", "potato", "hiss" };
    for (int mode = 0; mode < 3; ++mode)
    {
        Settings s;
        s.mode = mode;
        benchmark::RegisterBenchmark ((std::string ("engine/") + names[mode]).c_str(), engine, s)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark ((std::string ("floor/") + names[mode]).c_str(), floorLoop, s, false)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark ((std::string ("floor+scope/") + names[mode]).c_str(), floorLoop, s, true)->Arg (64)->Arg (512)->UseRealTime();
        benchmark::RegisterBenchmark ((std::string ("shape/") + names[mode]).c_str(), shapeOnly, s)->Arg (64)->Arg (512)->UseRealTime();
    }
    Settings bypassed;
    bypassed.bypass = true;
    benchmark::RegisterBenchmark ("engine/bypass", engine, bypassed)->Arg (64)->Arg (512)->UseRealTime();
    benchmark::RegisterBenchmark ("push/scope", pushOnly)->Arg (64)->Arg (512)->UseRealTime();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
