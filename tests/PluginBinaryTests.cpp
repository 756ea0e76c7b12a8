// The built plug-ins, loaded the way hosts load them: through JUCE's own
// VST3 and LV2 hosting, compared with the processor compiled into this test.

#include <gtest/gtest.h>

#include "Lv2Metadata.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace
{
//==============================================================================
// Hosting

using Lv2Metadata::installLv2Bundle;

using ParameterLookup = std::function<juce::AudioProcessorParameter*(juce::AudioProcessor&, const char* id)>;

// The plug-in's parameter IDs in their index order.
const char* const parameterOrder[] = { ParamIDs::tone, ParamIDs::power, ParamIDs::inGain, ParamIDs::outGain, ParamIDs::bypass, ParamIDs::mode };

struct HostedFormat
{
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    const char* identifier;
    ParameterLookup findParameter;
    bool playsMono;
};

// VST3 hosts see the parameters by index, in the plug-in's own order.
juce::AudioProcessorParameter* vst3Parameter (juce::AudioProcessor& processor, const char* id)
{
    for (int i = 0; i < (int) std::size (parameterOrder); ++i)
        if (std::strcmp (parameterOrder[i], id) == 0)
            return processor.getParameters()[i];
    return nullptr;
}

// LV2 hosts see them as properties named by the plug-in's URI and the ID.
juce::AudioProcessorParameter* lv2Parameter (juce::AudioProcessor& processor, const char* id)
{
    const auto wanted = juce::String ("des:") + SNARLIX_LV2_URI + ":" + id;
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}

juce::AudioProcessorParameter* inProcessParameter (juce::AudioProcessor& processor, const char* id)
{
    return dynamic_cast<SnarlixAudioProcessor&> (processor).getValueTreeState().getParameter (id);
}

const HostedFormat vst3Format { []
                                { return std::make_unique<juce::VST3PluginFormat>(); },
                                SNARLIX_VST3_PATH, vst3Parameter, true };

// The LV2 wrapper publishes one fixed set of ports, the default stereo
// layout, so an LV2 host cannot play the plug-in in mono.
const HostedFormat lv2Format { []
                               {
                                   installLv2Bundle();
                                   return std::make_unique<juce::LV2PluginFormat>();
                               },
                               SNARLIX_LV2_URI, lv2Parameter, false };

// One format object per test; instances are made synchronously on the
// message thread, which both formats allow.
class Host
{
public:
    explicit Host (const HostedFormat& f)
        : format (f.makeFormat())
    {
        format->findAllTypesForFile (types, f.identifier);
    }

    const juce::PluginDescription* description() const { return types.isEmpty() ? nullptr : types.getFirst(); }

    std::unique_ptr<juce::AudioPluginInstance> create() const
    {
        if (description() == nullptr)
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

//==============================================================================
// Audio

const juce::AudioChannelSet& channelSet (int channels)
{
    static const auto mono = juce::AudioChannelSet::mono();
    static const auto stereo = juce::AudioChannelSet::stereo();
    return channels == 1 ? mono : stereo;
}

juce::AudioProcessor::BusesLayout layoutOf (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (ins));
    layout.outputBuses.add (channelSet (outs));
    return layout;
}

// A signal that crosses the interesting ranges of every mode: loud enough
// to clip, quiet passages, exact zeros, and a different shape per channel.
juce::AudioBuffer<float> testSignal (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float sweep = 1.6f * std::sin (0.013f * (float) i * (float) (ch + 1));
            const float noise = 0.2f * (random.nextFloat() - 0.5f);
            buffer.setSample (ch, i, i % 97 == 0 ? 0.0f : sweep + noise);
        }
    return buffer;
}

// Normalised values on the 0.01 grid, so both sides snap them alike.
struct Setting
{
    const char* id;
    float normalised;
};

// What a case's reference output must be, so that no comparison passes
// on two silent or two untouched buffers.
enum class Outcome
{
    shaped, // differs from the dry signal
    dry,    // the dry signal, bit for bit
    noisy   // shaped, and a different seed gives different bits
};

struct AudioCase
{
    const char* name;
    std::vector<Setting> settings;
    Outcome outcome = Outcome::shaped;
    int channels = 2;
    bool hostBypass = false; // the wrapper's own bypass, not BYPASS
};

constexpr float potatoMode = 0.5f;
constexpr float hissMode = 1.0f;

std::vector<Setting> coloured (std::initializer_list<Setting> more = {})
{
    std::vector<Setting> settings { { ParamIDs::tone, 0.37f }, { ParamIDs::power, 0.62f }, { ParamIDs::inGain, 0.3f }, { ParamIDs::outGain, 0.16f } };
    settings.insert (settings.end(), more);
    return settings;
}

std::vector<AudioCase> audioCases()
{
    using O = Outcome;
    const Setting potato { ParamIDs::mode, potatoMode };
    const Setting hiss { ParamIDs::mode, hissMode };
    return {
        { "CrunchDefaults", {} },
        { "CrunchColoured", coloured() },
        { "CrunchMono", coloured(), O::shaped, 1 },
        { "PotatoColoured", coloured ({ potato }) },
        { "PotatoMono", coloured ({ potato }), O::shaped, 1 },
        // POWER 1.0 takes the noise out of Hiss although it still draws.
        { "HissAtPowerOne", { hiss, { ParamIDs::tone, 0.8f }, { ParamIDs::inGain, 0.4f }, { ParamIDs::outGain, 0.1f } } },
        { "HissFullPower", coloured ({ hiss, { ParamIDs::power, 1.0f } }), O::noisy },
        { "HissMidPower", coloured ({ hiss, { ParamIDs::power, 0.55f } }), O::noisy },
        { "HissMono", coloured ({ hiss }), O::noisy, 1 },
        { "BypassParameter", coloured ({ potato, { ParamIDs::bypass, 1.0f } }), O::dry },
        { "HostBypass", coloured ({ hiss, { ParamIDs::power, 1.0f } }), O::dry, 2, true },
        { "HostBypassMono", coloured(), O::dry, 1, true },
    };
}

constexpr int blocksPerRender = 4;

// Plays the test signal through a processor in several blocks. The
// parameters go through the processor's parameter objects, the way a host
// automates them, so the hosted plug-in's own wrapper carries them in.
// Every instance draws Hiss's noise from its own generator, and a new one
// starts from the generator's initial state: a fresh hosted instance and a
// fresh one in this process draw the same noise. skippedDraws moves the
// in-process one on first, to give other noise.
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const ParameterLookup& findParameter, const AudioCase& c, int skippedDraws = 0)
{
    EXPECT_TRUE (processor.setBusesLayout (layoutOf (c.channels, c.channels)));
    processor.prepareToPlay (Host::sampleRate, Host::blockSize);

    for (const auto& s : c.settings)
    {
        auto* param = findParameter (processor, s.id);
        EXPECT_NE (param, nullptr) << s.id;
        if (param != nullptr)
            param->setValueNotifyingHost (s.normalised);
    }

    auto* hostBypass = processor.getBypassParameter();
    if (c.hostBypass && hostBypass != nullptr)
        hostBypass->setValueNotifyingHost (1.0f);

    auto audio = testSignal (c.channels, Host::blockSize * blocksPerRender);
    juce::MidiBuffer midi;
    if (auto* ours = dynamic_cast<SnarlixAudioProcessor*> (&processor))
    {
        ours->getNoiseGenerator().reset();
        for (int k = 0; k < skippedDraws; ++k)
            (void) ours->getNoiseGenerator().next();
    }
    else if (! FuzzEngine::NoiseGenerator::ownsItsState)
    {
        // There the loaded module draws from the platform's rand(), which
        // the in-process renders before have moved.
        FuzzEngine::NoiseGenerator().reset();
    }

    for (int start = 0; start < audio.getNumSamples(); start += Host::blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), c.channels, start, Host::blockSize);
        // This processor names no bypass parameter of its own, so a host's
        // bypass reaches the framework's default pass-through.
        if (c.hostBypass && hostBypass == nullptr)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    processor.releaseResources();
    return audio;
}

// Index and values of the first differing sample, for a readable failure.
::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
        return ::testing::AssertionFailure() << "buffer shapes differ";

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const float e = expected.getSample (ch, i);
            const float a = actual.getSample (ch, i);
            if (std::memcmp (&e, &a, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i << ": expected " << e << ", got " << a;
        }
    return ::testing::AssertionSuccess();
}

void expectSameAudioAsInProcess (const HostedFormat& format)
{
    Host host (format);
    ASSERT_NE (host.description(), nullptr);

    for (const auto& c : audioCases())
    {
        if (c.channels == 1 && ! format.playsMono)
            continue;

        SCOPED_TRACE (c.name);
        SnarlixAudioProcessor reference;
        const auto expected = render (reference, inProcessParameter, c);

        const auto dry = testSignal (c.channels, expected.getNumSamples());
        EXPECT_EQ (bitIdentical (dry, expected), c.outcome == Outcome::dry);
        if (c.outcome == Outcome::noisy)
        {
            SnarlixAudioProcessor movedOn;
            EXPECT_FALSE (bitIdentical (expected, render (movedOn, inProcessParameter, c, 1)));
        }

        auto hosted = host.create();
        ASSERT_NE (hosted, nullptr);
        EXPECT_TRUE (bitIdentical (expected, render (*hosted, format.findParameter, c)));
    }
}

// The plug-in's own parameters as every host must see them: names, and
// defaults in the host's normalised form.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultNormalised;
};

const ExpectedParameter expectedParameters[] = {
    { ParamIDs::tone, "Tone", 0.0f },
    { ParamIDs::power, "Power", 0.0f },
    { ParamIDs::inGain, "In Gain", 0.2f },
    { ParamIDs::outGain, "Out Gain", 0.2f },
    { ParamIDs::bypass, "Bypass", 0.0f },
    { ParamIDs::mode, "Mode", 0.0f },
};

void expectParameters (const HostedFormat& format, juce::AudioPluginInstance& instance)
{
    for (const auto& e : expectedParameters)
    {
        SCOPED_TRACE (e.id);
        auto* param = format.findParameter (instance, e.id);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getName (64), e.name);
        EXPECT_FLOAT_EQ (param->getDefaultValue(), e.defaultNormalised);
        EXPECT_FLOAT_EQ (param->getValue(), e.defaultNormalised);
    }

    // The host's own bypass switch is a separate parameter, off at first.
    auto* hostBypass = instance.getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_NE (hostBypass, format.findParameter (instance, ParamIDs::bypass));
    EXPECT_EQ (hostBypass->getValue(), 0.0f);
}

void playOneBlock (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, Host::blockSize);
    block.clear();
    juce::MidiBuffer midi;
    processor.prepareToPlay (Host::sampleRate, Host::blockSize);
    processor.processBlock (block, midi);
    processor.releaseResources();
}

// A host's project state, saved from one instance and loaded into a fresh
// one, must bring back every parameter.
void expectStateRestoresIntoAFreshInstance (const HostedFormat& format)
{
    const Setting settings[] = { { ParamIDs::tone, 0.37f }, { ParamIDs::power, 0.62f }, { ParamIDs::inGain, 0.3f }, { ParamIDs::outGain, 0.16f }, { ParamIDs::bypass, 1.0f }, { ParamIDs::mode, 1.0f } };

    Host host (format);
    auto source = host.create();
    ASSERT_NE (source, nullptr);
    for (const auto& s : settings)
        format.findParameter (*source, s.id)->setValueNotifyingHost (s.normalised);

    // Some wrappers pass parameter changes between host and plug-in only
    // while a block plays.
    playOneBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = host.create();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    playOneBlock (*restored);

    for (const auto& s : settings)
        EXPECT_FLOAT_EQ (format.findParameter (*restored, s.id)->getValue(), s.normalised) << s.id;
}

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs one of lilv's command-line tools; LV2_PATH already points at the
// scratch bundle folder only.
CommandResult runLilvTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    CommandResult result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// The value of a "Key:   value" line of lv2info's report.
juce::String reportField (const juce::String& report, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (report))
        if (line.trimStart().startsWith (key + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}
} // namespace

//==============================================================================
TEST (Vst3Binary, DescribesItselfToTheHost)
{
    Host host (vst3Format);
    const auto* d = host.description();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->name, "Snarlix");
    EXPECT_EQ (d->manufacturerName, "Quorvella");
    EXPECT_EQ (d->version, "1.1");
    EXPECT_EQ (d->category, "Fx");
    EXPECT_EQ (d->pluginFormatName, "VST3");
    EXPECT_FALSE (d->isInstrument);
    EXPECT_EQ (d->numInputChannels, 2);
    EXPECT_EQ (d->numOutputChannels, 2);

    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Snarlix");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (Vst3Binary, ParametersInOrderWithTheWrappersBypassLast)
{
    Host host (vst3Format);
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    const auto params = instance->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters) + 1);

    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        EXPECT_EQ (params[i]->getName (64), expectedParameters[i].name) << i;
    expectParameters (vst3Format, *instance);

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

    Host host (vst3Format);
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
    expectStateRestoresIntoAFreshInstance (vst3Format);
}

TEST (Vst3Binary, AudioMatchesTheProcessorBitForBit)
{
    expectSameAudioAsInProcess (vst3Format);
}

//==============================================================================
TEST (Lv2Binary, ListedByLilvUnderItsHttpsUri)
{
    const juce::String uri (SNARLIX_LV2_URI);
    ASSERT_TRUE (uri.startsWith ("https://")) << uri;
    installLv2Bundle();

    const auto listed = runLilvTool ({ "lv2ls" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (listed.output.trim()), juce::StringArray (uri));

    const auto info = runLilvTool ({ "lv2info", uri });
    EXPECT_EQ (info.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (info.output.trim())[0], uri);
    EXPECT_EQ (reportField (info.output, "Name"), "Snarlix");
    EXPECT_EQ (reportField (info.output, "Author"), "Quorvella");
    // Absolute IRIs: without a scheme they would resolve into the bundle.
    EXPECT_EQ (reportField (info.output, "Author Homepage"), juce::String ("https://") + SNARLIX_COMPANY_WEBSITE);
    EXPECT_EQ (reportField (info.output, "Author Email"), juce::String ("mailto:") + SNARLIX_COMPANY_EMAIL);
}

TEST (Lv2Binary, MetadataPassesTheLv2Validator)
{
    const juce::File bundle (SNARLIX_LV2_PATH);
    juce::StringArray command { "lv2_validate" };
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        command.add (bundle.getChildFile (name).getFullPathName());

    const auto result = runLilvTool (command);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Found 0 errors")) << result.output;
}

// A host builds its menu (or toggle) from the scale points and sends the
// value of the entry the user picks: each must select the choice whose
// name it carries, which the audio shows bit for bit.
TEST (Lv2Binary, EveryScalePointSelectsTheChoiceItNames)
{
    const auto discrete = Lv2Metadata::discreteParametersOf (juce::File (SNARLIX_LV2_PATH).getChildFile ("dsp.ttl"));

    std::map<juce::String, size_t> pointCounts;
    for (const auto& p : discrete)
        pointCounts[p.id()] = p.points.size();
    EXPECT_EQ (pointCounts, (std::map<juce::String, size_t> { { ParamIDs::bypass, 2 }, { ParamIDs::mode, 3 } }));

    Host host (lv2Format);
    for (const auto& p : discrete)
    {
        const auto* const* id = std::find_if (std::begin (parameterOrder), std::end (parameterOrder), [&] (const char* i)
                                              { return p.id() == i; });
        ASSERT_NE (id, std::end (parameterOrder)) << p.uri;

        for (const auto& point : p.points)
        {
            SCOPED_TRACE (p.id() + " " + point.label + " = " + juce::String (point.value));
            SnarlixAudioProcessor reference;
            auto* referenceParameter = inProcessParameter (reference, *id);
            const auto named = referenceParameter->getValueForText (point.label);
            ASSERT_EQ (referenceParameter->getText (named, 64), point.label);

            // The host's normalised value that makes its wrapper send the
            // scale point's value, from the range the bundle declares.
            const auto sent = (point.value - p.minimum) / (p.maximum - p.minimum);
            const AudioCase viaHost { "scale point", coloured ({ { *id, sent } }) };
            const AudioCase byName { "by name", coloured ({ { *id, named } }) };

            const auto expected = render (reference, inProcessParameter, byName);
            auto hosted = host.create();
            ASSERT_NE (hosted, nullptr);
            EXPECT_TRUE (bitIdentical (expected, render (*hosted, lv2Parameter, viaHost)));
        }
    }
}

TEST (Lv2Binary, DescribesItselfToTheHost)
{
    Host host (lv2Format);
    const auto* d = host.description();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->name, "Snarlix");
    EXPECT_EQ (d->manufacturerName, "Quorvella");
    EXPECT_EQ (d->fileOrIdentifier, SNARLIX_LV2_URI);
    EXPECT_FALSE (d->isInstrument);
    EXPECT_EQ (d->numInputChannels, 2);
    EXPECT_EQ (d->numOutputChannels, 2);

    auto instance = host.create();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Snarlix");
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // The six parameters and the host's "enabled" port, inverted into a
    // bypass switch by the host.
    EXPECT_EQ (instance->getParameters().size(), (int) std::size (expectedParameters) + 1);
    expectParameters (lv2Format, *instance);
}

TEST (Lv2Binary, StateRestoresIntoAFreshInstance)
{
    expectStateRestoresIntoAFreshInstance (lv2Format);
}

TEST (Lv2Binary, AudioMatchesTheProcessorBitForBit)
{
    expectSameAudioAsInProcess (lv2Format);
}
