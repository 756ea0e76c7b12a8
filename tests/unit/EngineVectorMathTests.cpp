#include <gtest/gtest.h>

#include "Dsp/FuzzEngine.h"
#include "Dsp/VectorMath.h"
#include "TestHelpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <pmmintrin.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

// The engine's vector sinf, tanhf, tanf and sinhf: the same bits as the C library's, a
// whole block at a time as the processor plays it, and the scalar calls
// wherever the library is not the one they were proven against.
// tests/exhaustive/ExhaustiveMath.cpp holds every input; this is the sample
// the unit lane keeps.

using namespace TestHelpers;
namespace VM = FuzzEngine::VectorMath;
using FuzzEngine::Mode;

namespace
{
// The replicas this CPU runs whose sinf follows the build the running glibc
// picked: the ones the engine could choose here.
std::vector<const VM::Functions*> usableHere()
{
    std::vector<const VM::Functions*> all;
    const auto library = VM::runningLibrary();
    for (int i = 0; i < VM::numReplicas(); ++i)
        if (VM::replica (i).runsHere && VM::replica (i).followsFmaBuild == library.sinfIsFmaBuild)
            all.push_back (&VM::replica (i).functions);
    return all;
}

// Puts the engine on one set of functions for the life of the object.
struct UsingFunctions
{
    explicit UsingFunctions (const VM::Functions& f)
        : before (VM::active()) { VM::setActive (f); }
    ~UsingFunctions() { VM::setActive (before); }
    const VM::Functions& before;
};

float sinOf (float x)
{
    return sinf (x);
}

float tanhOf (float x)
{
    return tanhf (x);
}

float tanOf (float x)
{
    return tanf (x);
}

float sinhOf (float x)
{
    return sinhf (x);
}

float slightlyWrongSin (float x)
{
    const float y = sinf (x);
    return x == 53.4225197f ? std::nextafter (y, 2.0f) : y;
}

float slightlyWrongTanh (float x)
{
    const float y = tanhf (x);
    return x == 12.5f ? std::nextafter (y, 0.0f) : y;
}
} // namespace

TEST (EngineVectorMath, IsChosenOnlyForTheVerifiedLibraryWhoseSpotCheckAgrees)
{
    const auto running = VM::runningLibrary();
    const bool verifiedHere = running.version != nullptr && std::string (running.version) == VM::verifiedVersion && ! running.sinfIsOtherBuild;
    if (verifiedHere)
    {
        EXPECT_NE (&VM::choose (running), &VM::scalar()) << "the running library is the verified one";
        EXPECT_STRNE (VM::active().name, "scalar");
    }
    else
    {
        EXPECT_EQ (&VM::active(), &VM::scalar());
    }

    // Each reason for the scalar calls, alone; the choice must fall back.
    struct Case
    {
        const char* what;
        VM::Library library;
    };
    auto with = [&] (auto change)
    {
        auto l = running;
        l.version = VM::verifiedVersion;
        l.sinfIsOtherBuild = false;
        l.widestLanes = running.widestLanes == 0 ? 4 : running.widestLanes;
        l.sinf = sinOf;
        l.tanhf = tanhOf;
        l.tanf = tanOf;
        l.sinhf = sinhOf;
        change (l);
        return l;
    };
    const Case cases[] = {
        { "another glibc", with ([] (VM::Library& l)
                                 { l.version = "2.37"; }) },
        { "not glibc", with ([] (VM::Library& l)
                             { l.version = nullptr; }) },
        { "a sinf build no replica follows", with ([] (VM::Library& l)
                                                   { l.sinfIsOtherBuild = true; }) },
        { "the other sinf build than the one glibc runs", with ([&] (VM::Library& l)
                                                                { l.sinfIsFmaBuild = ! running.sinfIsFmaBuild; }) },
        { "a sinf one bit off at one spot", with ([] (VM::Library& l)
                                                  { l.sinf = slightlyWrongSin; }) },
        { "a tanhf one bit off at one spot", with ([] (VM::Library& l)
                                                   { l.tanhf = slightlyWrongTanh; }) },
        { "a tanf one bit off at one spot", with ([] (VM::Library& l)
                                                  { l.tanf = [] (float x)
                                                    { return x == 0.75f ? std::nextafter (tanf (x), 0.0f) : tanf (x); }; }) },
        { "a sinhf one bit off at one spot", with ([] (VM::Library& l)
                                                   { l.sinhf = [] (float x)
                                                     { return x == 3.5f ? std::nextafter (sinhf (x), 0.0f) : sinhf (x); }; }) },
        { "no lanes", with ([] (VM::Library& l)
                            { l.widestLanes = 0; }) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (&VM::choose (c.library), &VM::scalar()) << c.what;
    }

    if (verifiedHere)
    {
        EXPECT_NE (&VM::choose (with ([] (VM::Library&) {})), &VM::scalar()) << "the same library, truthfully described";
    }
}

// A sample of the float line (every 2039th bit pattern, which meets every
// exponent and both signs) and the spot values, each replica against the
// library, with denormals flushed as the engine runs and as IEEE has them.
TEST (EngineVectorMath, SampledInputsGiveTheLibrarysBits)
{
    const auto replicas = usableHere();
    if (replicas.empty())
        GTEST_SKIP() << "no replica runs with this CPU and C library";

    std::vector<float> in;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 2039)
        in.push_back (fromBits (static_cast<std::uint32_t> (b)));
    for (int i = 0; i < VM::numSpotChecks; ++i)
    {
        in.push_back (VM::spotChecks[i]);
        in.push_back (-VM::spotChecks[i]);
    }
    std::vector<float> out (in.size());

    const unsigned int csr = _mm_getcsr();
    const unsigned int denormalBits = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
    for (const unsigned int mode : { csr | denormalBits, csr & ~denormalBits })
    {
        _mm_setcsr (mode);
        for (const auto* f : replicas)
        {
            const struct
            {
                const char* name;
                VM::ArrayFunction replica;
                float (*library) (float);
            } functions[] = { { "sin", f->sin, sinOf }, { "tanh", f->tanh, tanhOf }, { "tan", f->tan, tanOf }, { "sinh", f->sinh, sinhOf } };
            for (const auto& function : functions)
            {
                function.replica (in.data(), out.data(), static_cast<int> (in.size()));
                int differences = 0;
                for (size_t k = 0; k < in.size(); ++k)
                {
                    const float expected = function.library (in[k]);
                    if (bits (out[k]) != bits (expected) && ++differences <= 3)
                        ADD_FAILURE() << f->name << " " << function.name << " of " << in[k] << " (0x" << std::hex << bits (in[k]) << ") gave 0x"
                                      << bits (out[k]) << ", the library 0x" << bits (expected) << std::dec;
                }
                EXPECT_EQ (differences, 0) << f->name << " " << function.name;
            }
        }
    }
    _mm_setcsr (csr);
}

// Whole blocks through the real processor, every mode at every bound of the
// parameters, in blocks that are and are not a multiple of the lanes: each
// replica plays exactly what the scalar calls play, and Hiss draws the same.
TEST (EngineVectorMath, TheProcessorPlaysTheSameBlocksAsWithTheScalarCalls)
{
    const auto replicas = usableHere();
    if (replicas.empty())
        GTEST_SKIP() << "no replica runs with this CPU and C library";

    struct Setting
    {
        float tone, power, in, out;
    };
    const Setting settings[] = {
        { 1.0f, 1.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 5.0f, 5.0f },
        { 2.0f, 2.0f, 5.0f, 5.0f },
        { 2.0f, 1.0f, 0.01f, 5.0f },
        { 1.0f, 2.0f, 5.0f, 0.01f },
        { 1.37f, 1.91f, 2.5f, 0.8f },
        { 1.5f, 1.5f, 1.0f, 1.0f },
    };
    const int blockSizes[] = { 1, 3, 7, 15, 16, 17, 63, 64, 65, 100, 333 };

    // A signal over the whole useful range and beyond: a sweep, large and
    // tiny values, signed zeros, and samples that overflow or are not numbers.
    const auto signal = [] (int channel, int i)
    {
        const float specials[] = { 0.0f, -0.0f, 1.0e-40f, -3.0e38f, std::numeric_limits<float>::infinity(), 60.0f, -200.0f, 1.0e-20f };
        if (i % 29 == 7)
            return specials[(i / 29 + channel) % 8];
        return (static_cast<float> ((i * 37 + channel * 11) % 1001) / 500.0f - 1.0f) * (channel == 0 ? 3.0f : 1.2f);
    };

    // One instance plays every run: the shaping is memoryless, and the noise
    // starts again from its reset state each time.
    SnarlixAudioProcessor p;
    const auto play = [&] (Mode mode, const Setting& s, int blockSize, std::vector<float>& out) -> int
    {
        setRaw (p, ParamIDs::mode, static_cast<float> (mode));
        setRaw (p, ParamIDs::tone, s.tone);
        setRaw (p, ParamIDs::power, s.power);
        setRaw (p, ParamIDs::inGain, s.in);
        setRaw (p, ParamIDs::outGain, s.out);
        setRaw (p, ParamIDs::bypass, 0.0f);
        p.getNoiseGenerator().reset();
        constexpr int total = 700;
        out.clear();
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, signal (ch, start + i));
            process (p, buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    out.push_back (buffer.getSample (ch, i));
        }
        return noiseDrawsSinceReset (p);
    };

    std::vector<float> expected, actual;
    for (const auto mode : { Mode::crunch, Mode::potato, Mode::hiss })
        for (const auto& s : settings)
            for (const int blockSize : blockSizes)
            {
                int expectedDraws = 0;
                {
                    UsingFunctions scalarCalls (VM::scalar());
                    expectedDraws = play (mode, s, blockSize, expected);
                }
                for (const auto* f : replicas)
                {
                    UsingFunctions vector (*f);
                    SCOPED_TRACE (testing::Message() << f->name << ", mode " << static_cast<int> (mode) << ", tone " << s.tone << " power "
                                                     << s.power << " in " << s.in << " out " << s.out << ", blocks of " << blockSize);
                    EXPECT_EQ (play (mode, s, blockSize, actual), expectedDraws);
                    ASSERT_EQ (actual.size(), expected.size());
                    for (size_t k = 0; k < actual.size(); ++k)
                        ASSERT_EQ (bits (actual[k]), bits (expected[k])) << "value " << k << ": " << actual[k] << ", expected " << expected[k];
                }
            }
}

// Forced onto the scalar calls, the engine still plays what the formulas
// give: the fall-back is a working engine, not a silent one.
TEST (EngineVectorMath, TheFallBackPlaysTheFormulas)
{
    UsingFunctions scalarCalls (VM::scalar());
    const auto b = FuzzEngine::BlockValues::make (1.4f, 1.6f, 1.5f, 0.8f);
    std::vector<float> x (97);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (i) / 24.0f - 2.0f;
    for (const auto mode : { Mode::crunch, Mode::potato })
    {
        auto y = x;
        float* channel = y.data();
        FuzzEngine::NoiseGenerator noise;
        FuzzEngine::shapeBlock (mode, &channel, 1, static_cast<int> (y.size()), b, noise);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (bits (y[i]), bits (mode == Mode::crunch ? FuzzEngine::crunch (x[i], b) : FuzzEngine::potato (x[i], b)));
    }
}
