#pragma once

// Loads a built plug-in through JUCE's own hosting, as hosts do, and holds
// it to the processor compiled into the test: the harness shared by the
// tests of every built format.

#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#if JUCE_LINUX
#include "LoadedPlugins.h"
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace PluginHost
{
// The plug-in's parameter IDs in their index order.
inline constexpr const auto& parameterOrder = ParamIDs::all;

using ParameterLookup = std::function<juce::AudioProcessorParameter*(juce::AudioProcessor&, const char* id)>;

struct HostedFormat
{
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    const char* identifier;
    ParameterLookup findParameter;
    bool playsMono;
};

inline juce::AudioProcessorParameter* inProcessParameter (juce::AudioProcessor& processor, const char* id)
{
    return dynamic_cast<SnarlixAudioProcessor&> (processor).getValueTreeState().getParameter (id);
}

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
#if JUCE_LINUX
        // The copy that JUCE's hosting loaded is the build under test,
        // never one installed system-wide.
        if (instance != nullptr)
        {
            EXPECT_TRUE (LoadedPlugins::onlyTheBuildUnderTest (LoadedPlugins::inThisProcess()));
        }
#endif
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

inline const juce::AudioChannelSet& channelSet (int channels)
{
    static const auto mono = juce::AudioChannelSet::mono();
    static const auto stereo = juce::AudioChannelSet::stereo();
    return channels == 1 ? mono : stereo;
}

inline juce::AudioProcessor::BusesLayout layoutOf (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (ins));
    layout.outputBuses.add (channelSet (outs));
    return layout;
}

// A signal that crosses the interesting ranges of every mode: loud enough
// to clip, quiet passages, exact zeros, and a different shape per channel.
inline juce::AudioBuffer<float> testSignal (int channels, int numSamples)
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

inline std::vector<Setting> coloured (std::initializer_list<Setting> more = {})
{
    std::vector<Setting> settings { { ParamIDs::tone, 0.37f }, { ParamIDs::power, 0.62f }, { ParamIDs::inGain, 0.3f }, { ParamIDs::outGain, 0.16f } };
    settings.insert (settings.end(), more);
    return settings;
}

inline std::vector<AudioCase> audioCases()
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
inline juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const ParameterLookup& findParameter, const AudioCase& c, int skippedDraws = 0)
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

    TestHelpers::forEachBlock (audio, Host::blockSize, [&] (juce::AudioBuffer<float>& block)
                               {
                                   // This processor names no bypass parameter of its own, so a host's
                                   // bypass reaches the framework's default pass-through.
                                   if (c.hostBypass && hostBypass == nullptr)
                                       processor.processBlockBypassed (block, midi);
                                   else
                                       processor.processBlock (block, midi); });

    processor.releaseResources();
    return audio;
}

using TestHelpers::bitIdentical;

// What a host learns of the plug-in before and after making an instance,
// the same through every format. Each format's own details (its name, and
// what else it reports) come as the row.
struct SelfDescription
{
    const char* formatName;
    // Each of these is checked where the row gives it: the host picks the
    // VST3's path itself, and what an LV2 host makes of a version or a
    // category is its own business.
    juce::String fileOrIdentifier, version, category;
};

inline void expectDescribesItself (const HostedFormat& format, const SelfDescription& expected)
{
    SCOPED_TRACE (expected.formatName);
    Host host (format);
    const auto* d = host.description();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->name, "Snarlix");
    EXPECT_EQ (d->manufacturerName, "Quorvella");
    EXPECT_EQ (d->pluginFormatName, expected.formatName);
    for (const auto& [given, wanted] : { std::pair { d->fileOrIdentifier, expected.fileOrIdentifier },
                                         std::pair { d->version, expected.version },
                                         std::pair { d->category, expected.category } })
        if (wanted.isNotEmpty())
        {
            EXPECT_EQ (given, wanted);
        }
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

inline void expectSameAudioAsInProcess (const HostedFormat& format)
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

inline void expectParameters (const HostedFormat& format, juce::AudioPluginInstance& instance)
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

inline void playOneBlock (juce::AudioProcessor& processor)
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
inline void expectStateRestoresIntoAFreshInstance (const HostedFormat& format)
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
} // namespace PluginHost
