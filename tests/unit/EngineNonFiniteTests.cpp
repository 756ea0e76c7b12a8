#include <gtest/gtest.h>

#include "Dsp/FuzzEngine.h"
#include "TestHelpers.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

// What the engine gives where its formulas overflow or its input is not a
// number: a shaped sample stays within OUT, and every sample the formulas
// gave as a finite value keeps its bits.

using namespace TestHelpers;
using FuzzEngine::Mode;

namespace
{
const float inf = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// The formulas as they were, with no repair: where they give a finite
// value, the engine must give the same bits.
namespace Unrepaired
{
float crunch (float x, const FuzzEngine::BlockValues& b)
{
    const float t = (x * b.inGain) * 2.0f;
    return tanhf ((t / (sinf (t) + 1.0f)) * b.crunchDrive) * b.outGain;
}

float potato (float x, const FuzzEngine::BlockValues& b)
{
    using namespace FuzzEngine::Constants;
    const float u = x * b.inGain;
    const float a = sinf ((tanhf (u * b.tone) * pi) * b.power);
    const float v = u * pi;
    const float s = tanhf ((((tanhf (v) + a) * 0.5f) / pi) * 10.0f);
    return tanhf (((((tanhf (v / piSquared) + s) * c1) * 2.0f) * c2) * b.tone) * b.outGain;
}

float hiss (float x, const FuzzEngine::BlockValues& b, int draw)
{
    const float u = x * b.inGain;
    const float r = static_cast<float> (draw) / b.randHalfRange - 1.0f;
    const float z = static_cast<float> (static_cast<double> (r * u) * b.hissDepth) + u;
    const float s = sinhf ((tanf (sinf (z)) * b.power) * b.power);
    return tanhf (((s * b.hissPower2) * 0.5f) * b.hissTone3) * b.outGain;
}
} // namespace Unrepaired

void configure (SnarlixAudioProcessor& p, Mode mode, float tone, float power, float in, float out)
{
    setRaw (p, ParamIDs::mode, static_cast<float> (mode));
    setRaw (p, ParamIDs::tone, tone);
    setRaw (p, ParamIDs::power, power);
    setRaw (p, ParamIDs::inGain, in);
    setRaw (p, ParamIDs::outGain, out);
    setRaw (p, ParamIDs::bypass, 0.0f);
}
} // namespace

// Each hostile sample through the real block callback, one block per mode
// and setting; the expected value is the rule's.
TEST (EngineNonFinite, HostileSamplesGiveTheRulesValueInEveryMode)
{
    struct Case
    {
        float x;
        float crunch, potatoSign, hiss; // crunch and hiss as multiples of OUT; potato: the sign it must have, 0 for exactly 0
    };
    // Crunch: an overflowed t gives the sign of t times OUT. Potato: finite
    // anyway, saturated with the sign of x. Hiss: an overflowed z gives 0.
    // A non-finite sample gives 0 everywhere.
    const Case cases[] = {
        { 3.0e38f, 1.0f, 1.0f, 0.0f },
        { -3.0e38f, -1.0f, -1.0f, 0.0f },
        { FLT_MAX, 1.0f, 1.0f, 0.0f },
        { -FLT_MAX, -1.0f, -1.0f, 0.0f },
        { notANumber, 0.0f, 0.0f, 0.0f },
        { -notANumber, 0.0f, 0.0f, 0.0f },
        { inf, 0.0f, 0.0f, 0.0f },
        { -inf, 0.0f, 0.0f, 0.0f },
    };
    const int n = static_cast<int> (std::size (cases));

    struct Setting
    {
        float tone, power, in, out;
    };
    for (const auto mode : { Mode::crunch, Mode::potato, Mode::hiss })
        for (const Setting s : { Setting { 1.4f, 1.6f, 5.0f, 0.8f }, Setting { 1.0f, 1.0f, 5.0f, 5.0f }, Setting { 2.0f, 2.0f, 5.0f, 1.0f } })
        {
            SnarlixAudioProcessor p;
            p.setPlayConfigDetails (2, 2, 48000.0, 64);
            configure (p, mode, s.tone, s.power, s.in, s.out);
            const float out = raw (p, ParamIDs::outGain); // as the parameter stores it
            // The cases on both channels at the start, and again, rotated per
            // channel, after a silent stretch that ends the first chunk.
            const int later = n + 67;
            juce::AudioBuffer<float> buffer (2, later + n);
            std::vector<int> caseAt[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                caseAt[ch].assign (static_cast<size_t> (buffer.getNumSamples()), -1);
                for (int i = 0; i < n; ++i)
                {
                    caseAt[ch][static_cast<size_t> (i)] = i;
                    caseAt[ch][static_cast<size_t> (later + i)] = (i + ch) % n;
                }
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                {
                    const int i = caseAt[ch][static_cast<size_t> (j)];
                    buffer.setSample (ch, j, i < 0 ? 0.0f : cases[i].x);
                }
            }
            process (p, buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                {
                    const float y = buffer.getSample (ch, j);
                    SCOPED_TRACE (testing::Message() << "mode " << static_cast<int> (mode) << " in " << s.in << " out " << s.out << " channel " << ch
                                                     << " sample " << j);
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::abs (y), out);
                    const int i = caseAt[ch][static_cast<size_t> (j)];
                    if (i < 0)
                    {
                        EXPECT_EQ (bits (y), bits (0.0f)) << "silence stays silent";
                        continue;
                    }
                    const auto& c = cases[i];
                    SCOPED_TRACE (testing::Message() << "x " << c.x);
                    if (mode == Mode::crunch)
                        EXPECT_EQ (bits (y), bits (c.crunch * out));
                    else if (mode == Mode::hiss)
                        EXPECT_EQ (bits (y), bits (c.hiss));
                    else if (c.potatoSign == 0.0f)
                        EXPECT_EQ (bits (y), bits (0.0f));
                    else
                        EXPECT_GT (y * c.potatoSign, 0.0f);
                }
        }
}

// Over a sweep of the whole float line (every 8191st bit pattern, both
// signs, NaNs and infinities included) and every bound of the parameters:
// where the unrepaired formulas were finite, the engine's bits are theirs;
// elsewhere it is finite and within OUT. Potato is finite for every finite
// input already.
TEST (EngineNonFinite, FiniteResultsKeepTheirBitsAndTheRestStayWithinOut)
{
    std::vector<float> xs;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 8191)
        xs.push_back (fromBits (static_cast<std::uint32_t> (b)));
    for (const float x : { 0.0f, -0.0f, FLT_MAX, -FLT_MAX, inf, -inf, notANumber, 3.0e38f, -3.0e38f, 1.0e38f, 7.0e37f, -7.0e37f })
        xs.push_back (x);
    const int n = static_cast<int> (xs.size());

    for (const float tone : { 1.0f, 2.0f })
        for (const float power : { 1.0f, 2.0f })
            for (const float in : { 0.0f, 5.0f })
                for (const float out : { 0.0f, 5.0f })
                {
                    SCOPED_TRACE (testing::Message() << "tone " << tone << " power " << power << " in " << in << " out " << out);
                    const auto b = FuzzEngine::BlockValues::make (tone, power, in, out);
                    for (const auto mode : { Mode::crunch, Mode::potato, Mode::hiss })
                    {
                        auto ys = xs;
                        float* channel = ys.data();
                        FuzzEngine::NoiseGenerator noise;
                        noise.reset();
                        FuzzEngine::shapeBlock (mode, &channel, 1, n, b, noise);
                        noise.reset();
                        for (int k = 0; k < n; ++k)
                        {
                            const float x = xs[static_cast<size_t> (k)];
                            const float y = ys[static_cast<size_t> (k)];
                            const float old = mode == Mode::crunch   ? Unrepaired::crunch (x, b)
                                              : mode == Mode::potato ? Unrepaired::potato (x, b)
                                                                     : Unrepaired::hiss (x, b, noise.next());
                            ASSERT_TRUE (std::isfinite (y)) << "mode " << static_cast<int> (mode) << " x " << x;
                            ASSERT_LE (std::abs (y), out) << "mode " << static_cast<int> (mode) << " x " << x;
                            if (! std::isfinite (x))
                            {
                                ASSERT_EQ (bits (y), bits (0.0f)) << "mode " << static_cast<int> (mode) << " x " << x;
                            }
                            else if (std::isfinite (old))
                            {
                                ASSERT_EQ (bits (y), bits (old)) << "mode " << static_cast<int> (mode) << " x " << x;
                            }
                            if (mode == Mode::potato && std::isfinite (x))
                            {
                                ASSERT_TRUE (std::isfinite (old)) << "x " << x;
                            }
                        }
                    }
                }
}
