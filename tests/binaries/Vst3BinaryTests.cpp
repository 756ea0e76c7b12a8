// The built VST3, loaded the way hosts load it: through JUCE's own VST3
// hosting, compared with the processor compiled into this test.

#include "PluginHostHarness.h"
#include "Vst3UnderTest.h"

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
