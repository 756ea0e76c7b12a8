/*
 * Shapes the same block twice, once with the per-sample formulas and once through shapeBlock, and
 * compares the results byte by byte. testBlock builds the input, shapeOne picks the formula for a
 * mode, and the test walks the listed combinations of mode, settings, channel count and block
 * length. Both runs share one noise generator, which has to be reset before each so that they meet
 * the same draws.
 */
#include <gtest/gtest.h>

#include "Dsp/FuzzEngine.h"

#include <cfloat>
#include <cstring>
#include <limits>
#include <vector>

// shapeBlock evaluates the formulas a chunk of samples at a time for speed;
// it must give the very bits of the plain per-sample formulas, called in
// sample-major order (which fixes the order of Hiss's noise draws).

namespace
{
using FuzzEngine::Mode;

std::vector<std::vector<float>> testBlock (int channels, int samples)
{
    std::vector<std::vector<float>> block (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (samples)));
    // Ordinary values, zeros of both signs, values far out of range, the
    // point where Crunch's sin(2u) rounds to -1, values whose products
    // overflow, and samples that are not numbers.
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 7.5f, -40.0f, -0.7853982f, 1.0e-30f, 0.25f, 3.0e38f, -3.0e38f,
                               FLT_MAX, -FLT_MAX, inf, -inf, std::numeric_limits<float>::quiet_NaN() };
    const int numSpecials = static_cast<int> (std::size (specials));
    unsigned seed = 12345;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // Unsigned arithmetic wraps, so each run gets the same sequence. The seed also
            // advances where a special value is placed, so the specials do not shift the noise
            // after them.
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float> (seed >> 8) / static_cast<float> (1 << 24) * 4.0f - 2.0f;
            // Every eleventh sample is special, one place earlier on each further channel: channel
            // 0 has specials[1] at sample 11, channel 1 has specials[0] at sample 10. Channel 0
            // reaches the last of the 16 at sample 165, so only the blocks of 200 and 512 samples
            // hold them all there.
            block[static_cast<size_t> (ch)][static_cast<size_t> (i)] = (i + ch) % 11 == 0 ? specials[(i / 11) % numSpecials] : noise;
        }
    return block;
}

float shapeOne (Mode mode, float x, const FuzzEngine::BlockValues& b, FuzzEngine::NoiseGenerator& noise)
{
    switch (mode)
    {
        case Mode::crunch:
            return FuzzEngine::crunch (x, b);
        case Mode::potato:
            return FuzzEngine::potato (x, b);
        case Mode::hiss:
            break;
    }
    return FuzzEngine::hiss (x, b, noise);
}

} // namespace

TEST (EngineChunking, GivesThePerSampleFormulasBitForBit)
{
    struct Settings
    {
        float tone, power, inGain, outGain;
    };
    const Settings settings[] = { { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.37f, 1.91f, 4.2f, 0.7f }, { 2.0f, 2.0f, 0.05f, 5.0f }, { 1.5f, 1.02f, 0.0f, 1.0f } };

    for (const auto mode : { Mode::crunch, Mode::potato, Mode::hiss })
        for (const auto& s : settings)
            for (const int channels : { 1, 2, 3, 5, 300 }) // 300: more than one stretch of Hiss draws holds
                for (const int samples : { 0, 1, 31, 32, 33, 64, 65, 200, 512 })
                {
                    SCOPED_TRACE (testing::Message() << "mode " << static_cast<int> (mode) << " tone " << s.tone << " power " << s.power
                                                     << " in " << s.inGain << " out " << s.outGain << ", " << channels << "x" << samples);
                    const auto b = FuzzEngine::BlockValues::make (s.tone, s.power, s.inGain, s.outGain);
                    auto expected = testBlock (channels, samples);
                    auto actual = expected;

                    FuzzEngine::NoiseGenerator noise;
                    noise.reset();
                    for (int i = 0; i < samples; ++i)
                        for (int ch = 0; ch < channels; ++ch)
                        {
                            auto& x = expected[static_cast<size_t> (ch)][static_cast<size_t> (i)];
                            x = shapeOne (mode, x, b, noise);
                        }
                    // One extra draw records where the generator stands after the reference run.
                    // If shapeBlock drew more or fewer values, its own next draw would normally
                    // differ.
                    const int nextDrawExpected = noise.next();

                    noise.reset();
                    std::vector<float*> pointers;
                    for (auto& channel : actual)
                        pointers.push_back (channel.data());
                    // The block is shaped in place through the channel pointers, so actual holds
                    // the results afterwards.
                    FuzzEngine::shapeBlock (mode, pointers.data(), channels, samples, b, noise);
                    EXPECT_EQ (noise.next(), nextDrawExpected) << "a different number of noise draws";

                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < samples; ++i)
                        {
                            const float e = expected[static_cast<size_t> (ch)][static_cast<size_t> (i)];
                            const float a = actual[static_cast<size_t> (ch)][static_cast<size_t> (i)];
                            // Bytes are compared because == would take 0.0f and -0.0f as equal and
                            // would reject a NaN even against the same NaN.
                            ASSERT_EQ (std::memcmp (&e, &a, sizeof (float)), 0) << "channel " << ch << " sample " << i << ": " << a << ", expected " << e;
                        }
                }
}
