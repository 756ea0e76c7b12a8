#include <gtest/gtest.h>

#include "Dsp/FuzzEngine.h"

#include <cstdlib>
#include <vector>

// Hiss's generator must give the very numbers the C library's rand() gives
// from its initial state (a single instance renders what it always did),
// while no other draw in the process can move it.

namespace
{
using FuzzEngine::NoiseGenerator;

// rand()'s first values after it is started from its initial state.
std::vector<int> randSequence (int length)
{
    std::srand (1);
    std::vector<int> values (static_cast<size_t> (length));
    for (auto& v : values)
        v = std::rand();
    return values;
}

// The index of the first value that differs from expected[from...], or -1.
int firstMismatch (NoiseGenerator& generator, const std::vector<int>& expected, size_t from = 0)
{
    for (size_t k = from; k < expected.size(); ++k)
        if (generator.next() != expected[k])
            return static_cast<int> (k);
    return -1;
}
} // namespace

TEST (NoiseGenerator, GivesTheCLibrarySequenceFromItsInitialState)
{
    const auto expected = randSequence (3'000'000);

    NoiseGenerator generator;
    // Where the generator is the platform's rand(), randSequence just moved it.
    if (! NoiseGenerator::ownsItsState)
        generator.reset();
    EXPECT_EQ (firstMismatch (generator, expected), -1) << "a new generator";

    generator.reset();
    EXPECT_EQ (firstMismatch (generator, expected), -1) << "after reset";

    // Hiss divides by half the range: 2^30 for glibc's, 16383.5 for a
    // range of 32767.
    const float halfRange = FuzzEngine::BlockValues {}.randHalfRange;
    EXPECT_EQ (halfRange, NoiseGenerator::maxValue == 2147483647 ? 1073741824.0f : 16383.5f);
}

TEST (NoiseGenerator, ContinuesFromTheValueItReachedWhateverElseDraws)
{
    if (! NoiseGenerator::ownsItsState)
        GTEST_SKIP() << "this platform's generator is its C library's shared one";

    const auto expected = randSequence (5000);
    for (const size_t drawn : { 0u, 1u, 63u, 64u, 65u, 1000u, 4000u })
    {
        SCOPED_TRACE ("after " + std::to_string (drawn) + " draws");
        NoiseGenerator generator, other;
        for (size_t k = 0; k < drawn; ++k)
            (void) generator.next();

        // Another instance and the process's own rand() draw, rand() is
        // reseeded: none of it reaches this generator's state.
        for (int k = 0; k < 77; ++k)
            (void) other.next();
        other.reset();
        std::srand (12345);
        (void) std::rand();

        EXPECT_EQ (firstMismatch (generator, expected, drawn), -1);
    }
}
