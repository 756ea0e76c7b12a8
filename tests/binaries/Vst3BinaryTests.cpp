// The built VST3, loaded the way hosts load it: through JUCE's own VST3
// hosting, compared with the processor compiled into this test.

#include "PluginHostHarness.h"
#include "Vst3Direct.h"
#include "Vst3UnderTest.h"

#include <limits>

using namespace PluginHost;

namespace
{
// VST3 hosts see the parameters by index, in the plug-in's own order.
juce::AudioProcessorParameter* vst3Parameter (juce::AudioProcessor& processor, const char* id)
{
    for (size_t i = 0; i < parameterOrder.size(); ++i)
        if (std::strcmp (parameterOrder[i], id) == 0)
            return processor.getParameters()[(int) i];
    return nullptr;
}

// A Linux host is given the bundle; JUCE 7.0.5's Windows host takes only
// the DLL inside it. Made when a test runs, after the command line has
// named the bundle under test.
HostedFormat vst3Format()
{
#if JUCE_WINDOWS
    const char* module = Vst3UnderTest::binary();
#else
    const char* module = Vst3UnderTest::bundle();
#endif
    return { []
             { return std::make_unique<juce::VST3PluginFormat>(); },
             module, vst3Parameter, true };
}
} // namespace

//==============================================================================
TEST (Vst3Binary, DescribesItselfToTheHost)
{
    expectDescribesItself (vst3Format(), { "VST3", {}, SNARLIX_VERSION_STRING, "Fx" });
}

TEST (Vst3Binary, ParametersInOrderWithTheWrappersBypassLast)
{
    Host host (vst3Format());
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    const auto params = instance->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters) + 1);

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        EXPECT_EQ (params[i]->getName (64), expectedParameters[i].name) << i;
    expectParameters (vst3Format(), *instance);

    // The wrapper's bypass comes last, under the VST3 ID 'byps'.
    auto* hostBypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params.getLast());
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (instance->getBypassParameter(), hostBypass);
    EXPECT_EQ (hostBypass->getName (64), "Bypass");
    EXPECT_EQ (hostBypass->getDefaultValue(), 0.0f);
    EXPECT_EQ (hostBypass->getParameterID(), juce::String (0x62797073));
}

TEST (Vst3Binary, PlaysMonoAndStereoOnly)
{
    struct Case
    {
        int ins, outs;
        bool supported;
    };
    const Case cases[] = { { 2, 2, true }, { 1, 1, true }, { 1, 2, false }, { 2, 1, false } };

    Host host (vst3Format());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out");
        auto instance = host.create();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.ins, c.outs)), c.supported);
    }
}

TEST (Vst3Binary, StateRestoresIntoAFreshInstance)
{
    expectStateRestoresIntoAFreshInstance (vst3Format());
}

TEST (Vst3Binary, AudioMatchesTheProcessorBitForBit)
{
    expectSameAudioAsInProcess (vst3Format());
}

//==============================================================================
//==============================================================================
// A bare host's calls, straight to the component (Vst3Direct.h).

namespace
{
using Steinberg::int32;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

juce::AudioBuffer<float> hostSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 1.3f * std::sin (0.0071f * static_cast<float> (i % 9973 + 131 * ch)));
    return buffer;
}

// Hiss, whose noise is drawn sample by sample in order, with every other
// parameter away from its default: what pieces would get wrong shows.
void colour (Vst3Direct::Component& c, Vst3Direct::ParameterChanges& changes)
{
    changes.add (c.idOf (ParamIDs::mode), PluginHost::hissMode);
    changes.add (c.idOf (ParamIDs::tone), 0.7);
    changes.add (c.idOf (ParamIDs::power), 0.4);
    changes.add (c.idOf (ParamIDs::inGain), 0.5);
    changes.add (c.idOf (ParamIDs::outGain), 0.3);
}

// Every new instance starts Hiss's noise from the start; where the module
// draws from the platform's rand(), that is put back to its start too.
void startNoise()
{
    if (! FuzzEngine::NoiseGenerator::ownsItsState)
        FuzzEngine::NoiseGenerator().reset();
}
} // namespace

// Hosts send more samples than they set up for. A longer block plays bit
// for bit as the same samples sent in blocks of the set-up size; a
// negative count plays nothing and writes nothing.
TEST (Vst3Binary, BlocksLongerThanSetUpPlayAsInSetUpBlocks)
{
    constexpr int32 setUp = 256;
    PluginHost::Host host (vst3Format());

    for (const int32 length : { 512, 4096, (1 << 20) + 17 })
    {
        SCOPED_TRACE (length);
        const auto in = hostSignal (length);

        const auto render = [&] (int32 blockSize)
        {
            juce::AudioBuffer<float> out (2, length);
            out.clear();
            startNoise();
            Vst3Direct::Component c (host);
            EXPECT_TRUE (c.loaded());
            if (! c.loaded())
                return out;
            EXPECT_EQ (c.setUp (setUp), kResultTrue);
            c.start();
            Vst3Direct::ParameterChanges changes;
            colour (c, changes);
            for (int32 done = 0; done < length; done += blockSize)
                EXPECT_EQ (c.process (in, out, std::min (blockSize, length - done), done, done == 0 ? &changes : nullptr), kResultTrue);
            return out;
        };

        const auto inSetUpBlocks = render (setUp);
        const auto whole = render (length);
        EXPECT_TRUE (TestHelpers::bitIdentical (inSetUpBlocks, whole));
        EXPECT_FALSE (TestHelpers::bitIdentical (inSetUpBlocks, in)) << "the settings did not reach the plug-in";
    }

    Vst3Direct::Component c (host);
    ASSERT_TRUE (c.loaded());
    ASSERT_EQ (c.setUp (setUp), kResultTrue);
    c.start();
    const auto in = hostSignal (setUp);
    for (const int32 count : { -1, -4096, std::numeric_limits<int32>::min() })
    {
        SCOPED_TRACE (count);
        juce::AudioBuffer<float> out (2, setUp);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, setUp);
        const auto before = out;
        c.process (in, out, count);
        EXPECT_TRUE (TestHelpers::bitIdentical (out, before));
    }
}

// A set-up no host can mean is refused with the format's failure code and
// changes nothing; the largest one taken still plays.
TEST (Vst3Binary, AbsurdSetUpsAreRefused)
{
    PluginHost::Host host (vst3Format());
    Vst3Direct::Component c (host);
    ASSERT_TRUE (c.loaded());
    ASSERT_EQ (c.setUp (512), kResultTrue);

    for (const int32 size : { std::numeric_limits<int32>::max(), (1 << 20) + 1, 0, -1, std::numeric_limits<int32>::min() })
        EXPECT_EQ (c.setUp (size), kResultFalse) << size;

    // Still set up for 512: a block of 513 plays as 512 and 1.
    c.start();
    const auto in = hostSignal (513);
    juce::AudioBuffer<float> out (2, 513);
    EXPECT_EQ (c.process (in, out, 513), kResultTrue);
    c.stop();

    EXPECT_EQ (c.setUp (1 << 20), kResultTrue);
    c.start();
    EXPECT_EQ (c.process (in, out, 513), kResultTrue);
}

// A save is reported as failed when the host's stream took less than all
// of it (a full disk), and as done when it took it whole.
TEST (Vst3Binary, StateIntoAStreamThatTakesPartOfItFails)
{
    PluginHost::Host host (vst3Format());
    Vst3Direct::Component c (host);
    ASSERT_TRUE (c.loaded());

    Vst3Direct::WriteStream whole;
    ASSERT_EQ (c.component->getState (&whole), kResultOk);
    ASSERT_GT (whole.bytes.getSize(), 9u);

    for (const size_t taken : { size_t { 0 }, size_t { 1 }, whole.bytes.getSize() / 2, whole.bytes.getSize() - 1 })
    {
        Vst3Direct::WriteStream part (taken);
        EXPECT_NE (c.component->getState (&part), kResultOk) << taken << " of " << whole.bytes.getSize() << " bytes";
    }
}
