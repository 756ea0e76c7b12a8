#pragma once

#include "NoiseGenerator.h"
#include "VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

// The three waveshaping characters. Every operation is single precision and
// rounded in the order written (the build disables contraction and
// fast-math), so the output bits are reproducible across builds.
namespace FuzzEngine
{
// The modes in the order of the MODE parameter's choice index; the names
// are the choices the host and the editor show.
enum class Mode
{
    crunch = 0,
    potato = 1,
    hiss = 2
};

inline constexpr const char* modeNames[] = { "Crunch", "Potato", "Hiss" };
inline constexpr int numModes = static_cast<int> (std::size (modeNames));

// The mode a stored choice index stands for. The index arrives as a float;
// anything outside the modes, NaN included (never produced by the
// parameter), is no mode.
inline std::optional<Mode> modeForIndex (float index) noexcept
{
    if (index >= 0.0f && index < static_cast<float> (numModes))
        return static_cast<Mode> (static_cast<int> (index));
    return std::nullopt;
}

namespace Constants
{
inline constexpr float pi = 3.1415927f;       // 0x40490FDB
inline constexpr float piSquared = 9.869605f; // 0x411DE9E7, the float product pi * pi
inline constexpr float c2 = 0.8f;             // 0x3F4CCCCD
inline constexpr double c3 = 0.001;           // 0x3F50624DD2F1A9FC

// Potato's drive k, the factor inside its middle tanh. Its output scale
// follows from it: c1 = 4 / (k + 1) and potatoScale = k / 10 + 1.
inline constexpr float potatoDrive = 10.0f;
inline constexpr float c1 = 4.0f / (potatoDrive + 1.0f);
inline constexpr float potatoScale = potatoDrive / 10.0f + 1.0f;
static_assert (c1 == 0.36363637f, "c1 must be the float 0x3EBA2E8C");
static_assert (potatoScale == 2.0f);

inline constexpr float crunchInputScale = 2.0f; // t = u * 2
inline constexpr float hissPowerScale = 2.0f;   // p2 = power * 2
inline constexpr float hissToneScale = 3.0f;    // t3 = tone * 3
} // namespace Constants

// Constant products of one block, formed once outside the sample loop.
struct BlockValues
{
    float tone = 1.0f;
    float power = 1.0f;
    float inGain = 1.0f;
    float outGain = 1.0f;
    float crunchDrive = 1.0f; // (tone * power) * power
    double hissDepth = 0.0;   // double (power - 1) * c3
    float hissPower2 = 2.0f;  // power * 2
    float hissTone3 = 3.0f;   // tone * 3
    float randHalfRange = static_cast<float> (NoiseGenerator::maxValue) / 2.0f;

    static BlockValues make (float tone, float power, float inGain, float outGain) noexcept
    {
        BlockValues b;
        b.tone = tone;
        b.power = power;
        b.inGain = inGain;
        b.outGain = outGain;
        b.crunchDrive = (tone * power) * power;
        b.hissDepth = static_cast<double> (power - 1.0f) * Constants::c3;
        b.hissPower2 = power * Constants::hissPowerScale;
        b.hissTone3 = tone * Constants::hissToneScale;
        return b;
    }
};

// Whether v is neither infinite nor NaN, from its exponent bits alone (the
// same test in every loop, which the compiler can run on several lanes).
inline bool isFinite (float v) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Non-finite values. A shaped sample must stay within OUT, so:
// - a non-finite input sample (NaN, +-inf) gives 0 in every mode;
// - Crunch: where t = (x * IN) * 2 overflows, sin(t) is NaN; the formula's
//   limit is what it gives where sin(t) rounds to -1, the sign of t times
//   OUT;
// - Hiss: where z overflows, sin(z) has no limit; it gives 0, as silence
//   does;
// - Potato is finite for every finite input (each overflow ends in a tanh
//   of +-inf).
// Every sample that was finite stays as it was: the formulas run as
// written, and only a result that is not finite is repaired.
inline float crunchRepair (float x, float t, const BlockValues& b) noexcept
{
    if (! isFinite (x))
        return 0.0f;
    return t > 0.0f ? b.outGain : (t < 0.0f ? -b.outGain : 0.0f);
}

// The per-sample formulas. They are the reference: the chunked code below
// must give their very bits (tests/unit/EngineChunkingTests.cpp holds it to them).
inline float crunch (float x, const BlockValues& b) noexcept
{
    const float u = x * b.inGain;
    const float t = u * Constants::crunchInputScale;
    const float y = std::tanh ((t / (std::sin (t) + 1.0f)) * b.crunchDrive) * b.outGain;
    return isFinite (y) ? y : crunchRepair (x, t, b);
}

inline float potato (float x, const BlockValues& b) noexcept
{
    using namespace Constants;
    if (! isFinite (x))
        return 0.0f;
    const float u = x * b.inGain;
    const float a = std::sin ((std::tanh (u * b.tone) * pi) * b.power);
    const float v = u * pi;
    const float s = std::tanh ((((std::tanh (v) + a) * 0.5f) / pi) * potatoDrive);
    return std::tanh (((((std::tanh (v / piSquared) + s) * c1) * potatoScale) * c2) * b.tone) * b.outGain;
}

// Takes one value from the generator per call; the caller decides the call
// order.
inline float hiss (float x, const BlockValues& b, NoiseGenerator& generator) noexcept
{
    const float u = x * b.inGain;
    const float r = static_cast<float> (generator.next()) / b.randHalfRange - 1.0f;
    const float n = static_cast<float> (static_cast<double> (r * u) * b.hissDepth);
    const float z = n + u;
    const float s = std::sinh ((std::tan (std::sin (z)) * b.power) * b.power);
    const float y = std::tanh (((s * b.hissPower2) * 0.5f) * b.hissTone3) * b.outGain;
    // Only a non-finite x or z makes y non-finite; both give 0.
    return isFinite (y) ? y : 0.0f;
}

// The same three formulas, evaluated a chunk of samples at a time, each
// library call of the chain over the whole chunk at once: through the vector
// replicas of the C library's functions where they are proven, else the C
// library's own calls in a loop (VectorMath.h). A sample's value goes
// through exactly the operations above, in the same order, and the
// replicas give the library's bits, so every output bit is the same; only
// neighbouring samples no longer wait for each other's calls.
namespace Chunked
{
inline constexpr int size = 64;

// Gives repaired (k) in place of every non-finite y[k]. The scan is a
// branch-free pass; the repair loop runs only when the scan finds one.
template <typename Repair>
inline void repairNonFinite (float* y, int n, Repair repaired) noexcept
{
    std::uint32_t any = 0;
    for (int k = 0; k < n; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, y + k, sizeof bits);
        any |= static_cast<std::uint32_t> ((bits & 0x7f800000u) == 0x7f800000u);
    }
    if (any != 0)
        for (int k = 0; k < n; ++k)
            if (! isFinite (y[k]))
                y[k] = repaired (k);
}

// Each formula as one array call per library function of its chain over the
// chunk, with loops for the arithmetic between them.
inline void crunch (float* x, int n, const BlockValues& b, const VectorMath::Functions& math) noexcept
{
    float in[size], t[size], s[size];
    for (int k = 0; k < n; ++k)
    {
        in[k] = x[k];
        t[k] = (x[k] * b.inGain) * Constants::crunchInputScale;
    }
    math.sin (t, s, n);
    for (int k = 0; k < n; ++k)
        s[k] = (t[k] / (s[k] + 1.0f)) * b.crunchDrive;
    math.tanh (s, s, n);
    for (int k = 0; k < n; ++k)
        x[k] = s[k] * b.outGain;
    repairNonFinite (x, n, [&] (int k)
                     { return crunchRepair (in[k], t[k], b); });
}

// Interleaving Potato's stages across chunks was tried and ran slower.
inline void potato (float* x, int n, const BlockValues& b, const VectorMath::Functions& math) noexcept
{
    using namespace Constants;
    // The three tanh of the input side by side, so that one call takes them.
    float w[3 * size], a[size];
    float* const p = w;
    float* const tv = w + n;
    float* const tw = w + 2 * n;
    std::uint32_t anyNonFinite = 0;
    for (int k = 0; k < n; ++k)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + k, sizeof bits);
        anyNonFinite |= static_cast<std::uint32_t> ((bits & 0x7f800000u) == 0x7f800000u);
        const float u = x[k] * b.inGain;
        const float v = u * pi;
        p[k] = u * b.tone;
        tv[k] = v;
        tw[k] = v / piSquared;
    }
    math.tanh (w, w, 3 * n);
    for (int k = 0; k < n; ++k)
        a[k] = (p[k] * pi) * b.power;
    math.sin (a, a, n);
    for (int k = 0; k < n; ++k)
        a[k] = (((tv[k] + a[k]) * 0.5f) / pi) * potatoDrive;
    math.tanh (a, a, n);
    for (int k = 0; k < n; ++k)
        a[k] = ((((tw[k] + a[k]) * c1) * potatoScale) * c2) * b.tone;
    math.tanh (a, a, n);
    for (int k = 0; k < n; ++k)
    {
        // A non-finite input gives 0; the input is still in x here.
        std::uint32_t bits;
        std::memcpy (&bits, x + k, sizeof bits);
        x[k] = anyNonFinite != 0 && (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : a[k] * b.outGain;
    }
}

// The noise value of x[k] is draws[k * stride]: the caller draws them in
// the order the values must have them.
inline void hiss (float* x, int n, const BlockValues& b, const int* draws, int stride, const VectorMath::Functions& math) noexcept
{
    float s[size];
    for (int k = 0; k < n; ++k)
    {
        const float u = x[k] * b.inGain;
        const float r = static_cast<float> (draws[k * stride]) / b.randHalfRange - 1.0f;
        const float noise = static_cast<float> (static_cast<double> (r * u) * b.hissDepth);
        s[k] = noise + u;
    }
    math.sin (s, s, n);
    math.tan (s, s, n);
    for (int k = 0; k < n; ++k)
        s[k] = (s[k] * b.power) * b.power;
    math.sinh (s, s, n);
    for (int k = 0; k < n; ++k)
        s[k] = ((s[k] * b.hissPower2) * 0.5f) * b.hissTone3;
    math.tanh (s, s, n);
    for (int k = 0; k < n; ++k)
        x[k] = s[k] * b.outGain;
    repairNonFinite (x, n, [] (int)
                     { return 0.0f; });
}
} // namespace Chunked

// Shapes the first numChannels channels in place. The formulas are
// memoryless, so for Crunch and Potato the order of evaluation cannot show
// and each channel is shaped straight through. Hiss must draw its noise in
// sample-major order (sample 0 of every channel, then sample 1, ...): it
// draws a stretch of frames' noise in that order first.
template <Mode mode>
void shapeBlock (float* const* channels, int numChannels, int numSamples, const BlockValues& b, NoiseGenerator& generator) noexcept
{
    const auto& math = VectorMath::active();
    if constexpr (mode == Mode::crunch || mode == Mode::potato)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int start = 0; start < numSamples; start += Chunked::size)
            {
                const int n = numSamples - start < Chunked::size ? numSamples - start : Chunked::size;
                if constexpr (mode == Mode::crunch)
                    Chunked::crunch (channels[ch] + start, n, b, math);
                else
                    Chunked::potato (channels[ch] + start, n, b, math);
            }
    }
    else
    {
        // The noise is drawn in sample-major order for a stretch of frames,
        // then each channel's stretch is shaped straight through, reading
        // its draws at a stride of the channel count: the same draw for the
        // same sample as one draw after another in that order.
        constexpr int maxDraws = 4 * Chunked::size;
        int draws[maxDraws];
        if (numChannels <= maxDraws)
        {
            const int frames = maxDraws / numChannels < Chunked::size ? maxDraws / numChannels : Chunked::size;
            for (int start = 0; start < numSamples; start += frames)
            {
                const int n = numSamples - start < frames ? numSamples - start : frames;
                for (int k = 0; k < n * numChannels; ++k)
                    draws[k] = generator.next();
                for (int ch = 0; ch < numChannels; ++ch)
                    Chunked::hiss (channels[ch] + start, n, b, draws + ch, numChannels, math);
            }
            return;
        }

        // More channels than one stretch holds draws for: the values are
        // gathered in sample-major order into chunks instead.
        float values[Chunked::size];
        float* places[Chunked::size];
        int n = 0;

        const auto shapeChunk = [&]
        {
            for (int k = 0; k < n; ++k)
                draws[k] = generator.next();
            Chunked::hiss (values, n, b, draws, 1, math);
            for (int k = 0; k < n; ++k)
                *places[k] = values[k];
            n = 0;
        };

        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                places[n] = channels[ch] + i;
                values[n] = channels[ch][i];
                if (++n == Chunked::size)
                    shapeChunk();
            }

        if (n > 0)
            shapeChunk();
    }
}

// The one place a mode becomes its shaping.
inline void shapeBlock (Mode mode, float* const* channels, int numChannels, int numSamples, const BlockValues& b,
                        NoiseGenerator& generator) noexcept
{
    switch (mode)
    {
        case Mode::crunch:
            return shapeBlock<Mode::crunch> (channels, numChannels, numSamples, b, generator);
        case Mode::potato:
            return shapeBlock<Mode::potato> (channels, numChannels, numSamples, b, generator);
        case Mode::hiss:
            return shapeBlock<Mode::hiss> (channels, numChannels, numSamples, b, generator);
    }
}
} // namespace FuzzEngine
