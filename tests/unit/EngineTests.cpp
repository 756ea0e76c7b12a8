/*
 * Plays known buffers through a whole processor and checks what comes out: the exact shaping
 * arithmetic, the use of random numbers, bypass, channel clearing, output limits, the timing of
 * parameter changes and the oscilloscope picture. Most tests set the parameters with configure,
 * build a buffer with sweep or by hand, and run it with process. Reference restates the formulas,
 * so a change of rounding or of operation order in the engine shows up as a bit mismatch. Tests
 * that count draws reset the noise generator first.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace TestHelpers;

namespace
{
// An independent statement of the shaping formulas, written from the
// constants' bit patterns, to hold the engine to its exact arithmetic.
namespace Reference
{
const float pi = fromBits (0x40490FDB);
const float piSquared = fromBits (0x411DE9E7);
const float c1 = fromBits (0x3EBA2E8C);
const float c2 = fromBits (0x3F4CCCCD);

struct Settings
{
    float tone, power, in, out;
};

// The grouping of the operations is part of the expected result, since each float step rounds.
// With x = 0.3 and all settings 1, t is 0.6, the quotient 0.6 / 1.5646 is about 0.383, and tanh
// gives about 0.366.
float crunch (float x, Settings s)
{
    const float m = (s.tone * s.power) * s.power;
    const float u = x * s.in;
    const float t = u * 2.0f;
    return tanhf ((t / (sinf (t) + 1.0f)) * m) * s.out;
}

// Sums two saturating branches, one of them bent by a sine, and saturates the sum again. The last
// tanh stays within -1 and 1, so the result cannot exceed s.out in size. Regrouping the products
// would change the rounding and with it the bits.
float potato (float x, Settings s)
{
    const float u = x * s.in;
    const float a = sinf ((tanhf (u * s.tone) * pi) * s.power);
    const float v = u * pi;
    const float b = tanhf ((((tanhf (v) + a) * 0.5f) / pi) * 10.0f);
    return tanhf (((((tanhf (v / piSquared) + b) * c1) * 2.0f) * c2) * s.tone) * s.out;
}

// The caller supplies the random value, so this function does not touch any generator. A value of
// 0 makes r -1 and RAND_MAX makes it 1. The noise is scaled by the signal u and by d: at power 2
// it is at most about a thousandth of u, and at power 1 it is zero, leaving z equal to u.
float hiss (float x, Settings s, int randomValue)
{
    const double d = static_cast<double> (s.power - 1.0f) * 0.001;
    const float p2 = s.power * 2.0f;
    const float t3 = s.tone * 3.0f;
    const float u = x * s.in;
    const float r = static_cast<float> (randomValue) / (static_cast<float> (RAND_MAX) / 2.0f) - 1.0f;
    // The product r * u is rounded to float before it is widened, and only the multiplication by d
    // is done in double. Doing all of it in one type could change the last bit.
    const float n = static_cast<float> (static_cast<double> (r * u) * d);
    const float z = n + u;
    const float sh = sinhf ((tanf (sinf (z)) * s.power) * s.power);
    return tanhf (((sh * p2) * 0.5f) * t3) * s.out;
}
} // namespace Reference

// The mode is a plain number here: the reference comparison takes 0 as crunch, 1 as potato and
// anything else as hiss.
struct ModeCase
{
    int mode;
    Reference::Settings settings;
};

void configure (SnarlixAudioProcessor& p, int mode, Reference::Settings s, bool bypass = false)
{
    setRaw (p, ParamIDs::mode, static_cast<float> (mode));
    setRaw (p, ParamIDs::tone, s.tone);
    setRaw (p, ParamIDs::power, s.power);
    setRaw (p, ParamIDs::inGain, s.in);
    setRaw (p, ParamIDs::outGain, s.out);
    setRaw (p, ParamIDs::bypass, bypass ? 1.0f : 0.0f);
}

// A dense stereo sweep over -2 .. 2 with the channels mirrored, so the
// channel order matters.
juce::AudioBuffer<float> sweep (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The divisor is numSamples - 1 so that the last sample lands on 2; the function therefore
        // needs at least two samples. With 4001 samples the step is 0.001 and sample 2000 is zero.
        const float x = -2.0f + 4.0f * static_cast<float> (i) / static_cast<float> (numSamples - 1);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, -0.5f * x);
    }
    return buffer;
}

const std::vector<ModeCase> modeCases {
    { 0, { 1.0f, 1.0f, 1.0f, 1.0f } },
    { 0, { 1.37f, 1.82f, 2.5f, 0.75f } },
    { 1, { 1.0f, 1.0f, 1.0f, 1.0f } },
    { 1, { 1.99f, 1.51f, 4.2f, 3.33f } },
    { 2, { 1.0f, 1.0f, 1.0f, 1.0f } },
    { 2, { 1.64f, 2.0f, 3.1f, 1.25f } },
};
} // namespace

TEST (Engine, EveryModeMatchesTheFormulasToTheBitInSampleMajorOrder)
{
    for (const auto& c : modeCases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " tone " + std::to_string (c.settings.tone) + " power " + std::to_string (c.settings.power));
        SnarlixAudioProcessor p;
        configure (p, c.mode, c.settings);

        // Snapped values are what the engine reads; use them for the reference.
        const Reference::Settings s { raw (p, ParamIDs::tone), raw (p, ParamIDs::power),
                                      raw (p, ParamIDs::inGain), raw (p, ParamIDs::outGain) };

        auto buffer = sweep (4001);
        const auto input = buffer;

        // The noise of an instance is the C library's rand() sequence from
        // its initial state.
        p.getNoiseGenerator().reset();
        process (p, buffer);
        // The count is taken before srand below, because on some platforms the instances share the
        // C library's generator and reseeding it would disturb the count.
        const int drawsMade = noiseDrawsSinceReset (p);

        std::srand (1);
        int mismatches = 0;
        // The channel loop must be the inner one: Hiss takes its draws for sample 0 of both
        // channels, then sample 1, and so on. Swapping the loops would pair the draws with the
        // wrong samples.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = input.getSample (ch, i);
                float expected = 0.0f;
                switch (c.mode)
                {
                    case 0:
                        expected = Reference::crunch (x, s);
                        break;
                    case 1:
                        expected = Reference::potato (x, s);
                        break;
                    default:
                        expected = Reference::hiss (x, s, std::rand());
                        break;
                }
                // Mismatches are counted, not asserted one by one, so a wrong formula gives one
                // failure per case instead of thousands.
                if (bits (expected) != bits (buffer.getSample (ch, i)))
                    ++mismatches;
            }
        EXPECT_EQ (mismatches, 0);

        // Hiss draws exactly one random number per shaped sample; the
        // other modes draw none.
        EXPECT_EQ (drawsMade, c.mode == 2 ? 2 * buffer.getNumSamples() : 0);
    }
}

TEST (Engine, BypassPassesInputBitForBitSilencesExtraOutputsAndDrawsNoNoise)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        SnarlixAudioProcessor p;
        // OUT is 0 here, so if the shaping ran in spite of bypass the output would be silent and
        // the comparison below would fail.
        configure (p, mode, { 2.0f, 2.0f, 5.0f, 0.0f }, true);

        auto buffer = sweep (257);
        // A NaN has to pass through unchanged too, which is why the buffers are compared with
        // memcmp: a NaN never equals itself under ==.
        buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        const auto input = buffer;

        p.getNoiseGenerator().reset();
        process (p, buffer);
        EXPECT_EQ (noiseDrawsSinceReset (p), 0) << "bypass must draw no noise";

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 257), 0);
    }
}

TEST (Engine, OutputChannelsWithoutAnInputAreCleared)
{
    // Our own layout rule never pairs one input with two outputs, so a
    // fixture allows it to reach the engine's clearing step.
    struct MonoToStereo : SnarlixAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };
    for (bool bypass : { false, true })
    {
        MonoToStereo p;
        p.setPlayConfigDetails (1, 2, 48000.0, 64);
        // Checks that the fixture really got one input and two outputs; with any other layout the
        // test would not reach the case it is about.
        ASSERT_EQ (p.getTotalNumInputChannels(), 1);
        ASSERT_EQ (p.getTotalNumOutputChannels(), 2);
        configure (p, 1, { 1.5f, 1.5f, 1.0f, 1.0f }, bypass);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.25f);
            // The second channel starts out non-zero, as an output without an input may hold
            // leftover data. If the engine did not clear it, 0.75 would still be there.
            buffer.setSample (1, i, 0.75f);
        }
        process (p, buffer);
        EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
        EXPECT_GT (buffer.getMagnitude (0, 0, 64), 0.0f);
    }
}

TEST (Engine, ZeroGainsGiveSilenceAndNoSampleExceedsOut)
{
    struct GainCase
    {
        float in, out;
    };
    for (int mode = 0; mode < 3; ++mode)
        for (const auto g : { GainCase { 0.0f, 5.0f }, GainCase { 5.0f, 0.0f }, GainCase { 5.0f, 0.37f },
                              GainCase { 1.0f, 1.0f }, GainCase { 3.3f, 5.0f } })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " in " + std::to_string (g.in) + " out " + std::to_string (g.out));
            SnarlixAudioProcessor p;
            configure (p, mode, { 2.0f, 2.0f, g.in, g.out });
            // The limit is read back from the parameter, since the stored value may be snapped to
            // a step and differ slightly from g.out.
            const float out = raw (p, ParamIDs::outGain);

            auto buffer = sweep (20001);
            process (p, buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_FALSE (std::isnan (y)) << "sample " << i;
                    ASSERT_LE (std::abs (y), out) << "sample " << i;
                    if (g.in == 0.0f || g.out == 0.0f)
                    {
                        // Float equality accepts -0.0f as well, which a negative sample times a
                        // zero gain produces.
                        ASSERT_EQ (y, 0.0f);
                    }
                }
        }
}

TEST (Engine, CrunchPoleGivesPlusOrMinusOutNotNaN)
{
    // Find inputs where sinf(2u) rounds to exactly -1: the quotient is
    // infinite and tanh saturates to the sign of t.
    std::vector<float> poles;
    // Visits each representable float in turn, because sinf rounds to exactly -1 only in a narrow
    // band around each minimum. The first lies near t = -39.27, so u is about -19.63 and the
    // expected output is -2.5.
    for (float t = -40.0f; t < 40.0f && poles.size() < 4; t = std::nextafter (t, 100.0f))
    {
        if (sinf (t) == -1.0f)
        {
            poles.push_back (t / 2.0f);
            // Jumps out of the band just found, so that its neighbours are not collected as
            // further poles. The next minimum is about 6.28 away, so a step of 1 cannot skip it.
            t += 1.0f;
        }
    }
    ASSERT_FALSE (poles.empty());

    for (float u : poles)
    {
        if (sinf (u * 2.0f) != -1.0f)
            continue;
        SnarlixAudioProcessor p;
        configure (p, 0, { 1.0f, 1.0f, 1.0f, 2.5f });
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, u);
        buffer.setSample (1, 0, u);
        process (p, buffer);
        EXPECT_EQ (buffer.getSample (0, 0), u > 0 ? 2.5f : -2.5f) << "u = " << u;
    }
}

TEST (Engine, HissAtPowerOneIsDeterministicButStillDrawsNoise)
{
    SnarlixAudioProcessor p;
    configure (p, 2, { 1.8f, 1.0f, 2.0f, 1.0f });

    auto a = sweep (512);
    auto b = a;
    p.getNoiseGenerator().reset();
    // There is no reset between the two runs. Equal output therefore shows that the noise has no
    // effect at power 1, and not that both runs met the same draws.
    process (p, a);
    // b meets other noise values: those that follow a's.
    process (p, b);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 512), 0);

    // The generator advanced by one value per sample and channel.
    EXPECT_EQ (noiseDrawsSinceReset (p), 2 * 2 * 512);
}

// A host plays several Hiss tracks, and other code in the process draws
// from rand() meanwhile: each instance still plays its own sequence, the
// one it plays alone, so bouncing a project twice gives the same file.
TEST (Engine, HissInstancesPlayTheirOwnNoiseWhateverElseDraws)
{
    if (! FuzzEngine::NoiseGenerator::ownsItsState)
        GTEST_SKIP() << "this platform's instances share its C library's generator";

    constexpr int blocks = 6;
    // Plays a fresh processor from its constructed state, without a reset, and keeps every block.
    // Power is 2 so that the noise reaches the output; at power 1 the comparison would prove
    // nothing about the draws.
    const auto playAlone = []
    {
        SnarlixAudioProcessor p;
        configure (p, 2, { 1.3f, 2.0f, 3.0f, 1.0f });
        std::vector<juce::AudioBuffer<float>> out;
        for (int block = 0; block < blocks; ++block)
        {
            out.push_back (sweep (100));
            process (p, out.back());
        }
        return out;
    };
    const auto alone = playAlone();

    SnarlixAudioProcessor first, second;
    for (auto* p : { &first, &second })
        configure (*p, 2, { 1.3f, 2.0f, 3.0f, 1.0f });
    std::srand (42);
    // Interleaves the two instances with outside calls to rand. With a shared generator, second
    // would start its first block after the 200 draws first had just made, and its output would
    // part from the recording. Later blocks also check that each sequence carries on across calls.
    for (int block = 0; block < blocks; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        auto a = sweep (100), b = sweep (100);
        process (first, a);
        for (int k = 0; k < 7; ++k)
            (void) std::rand();
        process (second, b);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), alone[(size_t) block].getReadPointer (ch), sizeof (float) * 100), 0);
            EXPECT_EQ (std::memcmp (b.getReadPointer (ch), alone[(size_t) block].getReadPointer (ch), sizeof (float) * 100), 0);
        }
    }
}

TEST (Engine, SilenceInGivesSilenceOutInEveryMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        SnarlixAudioProcessor p;
        // Even with both gains at 5, silence has to stay silent: in Hiss the random value is
        // multiplied by the input, so a zero sample removes the noise as well.
        configure (p, mode, { 2.0f, 2.0f, 5.0f, 5.0f });
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        process (p, buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f) << "mode " << mode;
    }
}

TEST (Engine, ParameterChangeTakesEffectAtTheNextBlockAllAtOnce)
{
    SnarlixAudioProcessor p;
    configure (p, 0, { 1.0f, 1.0f, 1.0f, 1.0f });

    juce::AudioBuffer<float> first (1, 64);
    first.clear();
    for (int i = 0; i < 64; ++i)
        first.setSample (0, i, 0.3f);
    // Both blocks hold the same input, so the outputs can differ only through the OUT change made
    // between the two calls.
    auto second = first;

    process (p, first);
    setRaw (p, ParamIDs::outGain, 0.5f);
    process (p, second);

    // Through a volatile, so the compiler cannot fold the reference with
    // its own (differently rounded) math at compile time.
    volatile float x = 0.3f, one = 1.0f, half = 0.5f;
    const float before = Reference::crunch (x, { one, one, one, one });
    const float after = Reference::crunch (x, { one, one, one, half });
    // Every sample of a block is held to one value, about 0.366 before the change and 0.183 after
    // it. A gain ramp or a change in the middle of a block would fail here.
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (bits (first.getSample (0, i)), bits (before));
        EXPECT_EQ (bits (second.getSample (0, i)), bits (after));
    }
}

TEST (Engine, EmptyBlocksChangeNothing)
{
    SnarlixAudioProcessor p;
    // Hiss is chosen because it is the mode that draws noise, so an unwanted draw on a block
    // without samples or without channels would be counted.
    configure (p, 2, { 1.5f, 1.5f, 1.0f, 1.0f });
    p.getNoiseGenerator().reset();

    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
    juce::AudioBuffer<float> noChannels (0, 32);
    process (p, noChannels);
    EXPECT_EQ (noiseDrawsSinceReset (p), 0);
}

namespace
{
// Counts the pixels of the trace colour in a rendering of the oscilloscope.
int tracePixels (juce::AudioVisualiserComponent& scope)
{
    scope.setColours (juce::Colours::black, juce::Colours::white);
    scope.setBounds (0, 0, 256, 64);
    const auto image = scope.createComponentSnapshot (scope.getLocalBounds(), false, 1.0f);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++count;
    return count;
}
} // namespace

TEST (Engine, OscilloscopeShowsChannelZeroOfEveryBlockIncludingBypassed)
{
    for (bool bypass : { false, true })
        for (int loudChannel : { 0, 1 })
        {
            SCOPED_TRACE ("bypass " + std::to_string (bypass) + " loud channel " + std::to_string (loudChannel));
            SnarlixAudioProcessor p;
            configure (p, 0, { 1.0f, 1.0f, 1.0f, 1.0f }, bypass);

            // Fill the whole trace: 512 entries of 256 samples each.
            for (int block = 0; block < 512; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 256);
                buffer.clear();
                // The alternating sign makes each 256-sample entry span nearly the full height:
                // about -0.9 to 0.9 when bypassed, and about -1 to 0.72 after crunch. With channel
                // 1 loud, channel 0 stays at zero and its trace is a thin line.
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (loudChannel, i, (i % 2) ? 0.9f : -0.9f);
                process (p, buffer);
            }
            // The picture is 256 by 64 pixels, so the limits below mean an average of more than 20
            // lit rows per column for a loud trace and fewer than 4 for a silent one.
            const int pixels = tracePixels (p.getOscilloscope());
            if (loudChannel == 0)
                EXPECT_GT (pixels, 256 * 20);
            else
                EXPECT_LT (pixels, 256 * 4);
        }
}
