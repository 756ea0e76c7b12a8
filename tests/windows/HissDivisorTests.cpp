// Hiss on the Windows C library, whose rand() stops at 32767: the noise is
// scaled by RAND_MAX halved in single precision (16383.5). On glibc the
// same expression gives 2^30 whether the halving is done in float or in
// int, so only this build can tell a wrong divisor apart.

#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cstdlib>

using namespace TestHelpers;

namespace
{
float hissWithDivisor (float x, float tone, float power, float divisor, int randomValue)
{
    const double d = static_cast<double> (power - 1.0f) * 0.001;
    const float r = static_cast<float> (randomValue) / divisor - 1.0f;
    const float n = static_cast<float> (static_cast<double> (r * x) * d);
    const float z = n + x;
    const float s = sinhf ((tanf (sinf (z)) * power) * power);
    return tanhf (((s * (power * 2.0f)) * 0.5f) * (tone * 3.0f));
}
} // namespace

TEST (HissOnWindows, NoiseIsScaledByHalfOfRandMaxInSinglePrecision)
{
    static_assert (RAND_MAX == 32767, "the Windows C library's generator");

    struct Case
    {
        const char* divisor;
        float value;
        bool matchesTheEngine;
    };
    const Case cases[] = {
        { "RAND_MAX / 2.0f", static_cast<float> (RAND_MAX) / 2.0f, true },
        { "RAND_MAX / 2 in int", static_cast<float> (RAND_MAX / 2), false },
    };
    ASSERT_EQ (cases[0].value, 16383.5f);

    // POWER 2 makes the noise as loud as it gets; IN 1, OUT 1.
    SnarlixAudioProcessor p;
    setRaw (p, ParamIDs::mode, 2.0f);
    setRaw (p, ParamIDs::power, 2.0f);
    constexpr int n = 20000;
    juce::AudioBuffer<float> buffer (1, n);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, -1.5f + 3.0f * static_cast<float> (i) / static_cast<float> (n - 1));
    const auto input = buffer;

    // The generator is seeded on the thread that processes.
    std::srand (7);
    process (p, buffer);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.divisor);
        std::srand (7);
        int differing = 0;
        for (int i = 0; i < n; ++i)
        {
            const float expected = hissWithDivisor (input.getSample (0, i), 1.0f, 2.0f, c.value, std::rand());
            differing += bits (expected) != bits (buffer.getSample (0, i)) ? 1 : 0;
        }
        if (c.matchesTheEngine)
            EXPECT_EQ (differing, 0);
        else
            EXPECT_GT (differing, 0) << "a wrong divisor must show in the output";
    }
}
