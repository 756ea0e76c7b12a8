#include "PluginProcessor.h"

#include "Dsp/FuzzEngine.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "State/StateRestore.h"

SnarlixOscilloscope::SnarlixOscilloscope (const ScopeTrace& t)
    : juce::AudioVisualiserComponent (1),
      trace (t)
{
    // The framework's constructor starts a timer; it runs only while the
    // trace is in a window (follow).
    setRepaintRate (0);
    setBufferSize (ScopeTrace::numEntries);
}

SnarlixOscilloscope::~SnarlixOscilloscope()
{
    follow (nullptr);
}

// The framework's own drawing of a channel, over the processor's trace.
void SnarlixOscilloscope::paintChannel (juce::Graphics& g, juce::Rectangle<float> area,
                                        const juce::Range<float>*, int, int)
{
    constexpr auto numLevels = ScopeTrace::numEntries;
    juce::Path p;
    getChannelAsPath (p, trace.levels(), numLevels, trace.next());

    g.fillPath (p, juce::AffineTransform::fromTargetPoints (0.0f, -1.0f, area.getX(), area.getY(),
                                                            0.0f, 1.0f, area.getX(), area.getBottom(),
                                                            (float) numLevels, -1.0f, area.getRight(), area.getY()));
}

const juce::Timer& SnarlixOscilloscope::repaintTimer() const noexcept
{
    // A cast to a private base, which only this form of cast may make.
    return (const juce::Timer&) *this;
}

void SnarlixOscilloscope::parentHierarchyChanged()
{
    juce::AudioVisualiserComponent::parentHierarchyChanged();
    follow (getParentComponent());
}

// A component being deleted takes its children off without telling them;
// its listeners hear of it first, on the message thread.
void SnarlixOscilloscope::componentBeingDeleted (juce::Component& component)
{
    if (&component == watchedParent)
        follow (nullptr);
}

void SnarlixOscilloscope::follow (juce::Component* parent)
{
    if (parent == watchedParent)
        return;

    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);

    watchedParent = parent;

    if (watchedParent != nullptr)
        watchedParent->addComponentListener (this);

    // The framework converts a rate to a period as 1000 / Hz: 45 Hz is 22 ms.
    setRepaintRate (watchedParent != nullptr ? 1000 / repaintPeriodMs : 0);
}

SnarlixAudioProcessor::SnarlixAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (Snarlix::treeType), createParameterLayout())
{
    parameters.state.setProperty (Service::PresetManager::presetNameProperty, "", nullptr);
    parameters.state.setProperty (Snarlix::versionProperty, Snarlix::versionString, nullptr);

    presetManager = std::make_unique<Service::PresetManager> (parameters);

    // The parameter state also copies the parameters' values into its tree
    // on a timer of its own, whose callback runs on the message thread and
    // would meet a host deleting the instance on another thread. Every save
    // and every reader of the values in the tree goes through copyState,
    // which copies them first, so the timer adds nothing; it is stopped
    // here, long before it first falls due. (The framework keeps it behind
    // a private base, which only this form of cast may reach.)
    ((juce::Timer&) parameters).stopTimer();

    toneValue = parameters.getRawParameterValue (ParamIDs::tone);
    powerValue = parameters.getRawParameterValue (ParamIDs::power);
    bypassValue = parameters.getRawParameterValue (ParamIDs::bypass);
    modeValue = parameters.getRawParameterValue (ParamIDs::mode);
    inGainValue = parameters.getRawParameterValue (ParamIDs::inGain);
    outGainValue = parameters.getRawParameterValue (ParamIDs::outGain);
}

SnarlixAudioProcessor::~SnarlixAudioProcessor() = default;

SnarlixOscilloscope& SnarlixAudioProcessor::getOscilloscope()
{
    if (oscilloscope == nullptr)
        oscilloscope = std::make_unique<SnarlixOscilloscope> (scopeTrace);
    return *oscilloscope;
}

juce::AudioProcessorValueTreeState::ParameterLayout SnarlixAudioProcessor::createParameterLayout()
{
    using juce::ParameterID;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (ParameterID { ParamIDs::tone, 1 }, "Tone", 1.0f, 2.0f, 1.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { ParamIDs::power, 1 }, "Power", 1.0f, 2.0f, 1.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { ParamIDs::inGain, 1 }, "In Gain", 0.0f, 5.0f, 1.0f),
                std::make_unique<juce::AudioParameterFloat> (ParameterID { ParamIDs::outGain, 1 }, "Out Gain", 0.0f, 5.0f, 1.0f),
                std::make_unique<juce::AudioParameterBool> (ParameterID { ParamIDs::bypass, 1 }, "Bypass", false),
                std::make_unique<juce::AudioParameterChoice> (ParameterID { ParamIDs::mode, 1 }, "Mode",
                                                              juce::StringArray (FuzzEngine::modeNames, FuzzEngine::numModes), 0));
    return layout;
}

const juce::String SnarlixAudioProcessor::getName() const
{
    return Snarlix::pluginName;
}

void SnarlixAudioProcessor::prepareToPlay (double, int) {}
void SnarlixAudioProcessor::releaseResources() {}

void SnarlixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, numSamples);

    // One snapshot per block, in a fixed order; no smoothing.
    const float tone = toneValue->load();
    const float power = powerValue->load();
    const float bypass = bypassValue->load();
    const float modeRaw = modeValue->load();
    const float inGain = inGainValue->load();
    const float outGain = outGainValue->load();

    const auto values = FuzzEngine::BlockValues::make (tone, power, inGain, outGain);
    const int channelsToShape = juce::jmin (ins, buffer.getNumChannels());

    if (numSamples > 0 && channelsToShape > 0 && bypass == 0.0f)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();

        if (const auto mode = FuzzEngine::modeForIndex (modeRaw))
            FuzzEngine::shapeBlock (*mode, channels, channelsToShape, numSamples, values, noise);
    }

    scopeTrace.push (buffer);
}

double SnarlixAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool SnarlixAudioProcessor::acceptsMidi() const
{
    return false;
}
bool SnarlixAudioProcessor::producesMidi() const
{
    return false;
}
bool SnarlixAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* SnarlixAudioProcessor::createEditor()
{
    return new SnarlixAudioProcessorEditor (*this);
}

bool SnarlixAudioProcessor::hasEditor() const
{
    return true;
}

// One program. It is named, because VST3 validators reject an unnamed one.
int SnarlixAudioProcessor::getNumPrograms()
{
    return 1;
}
int SnarlixAudioProcessor::getCurrentProgram()
{
    return 0;
}
void SnarlixAudioProcessor::setCurrentProgram (int) {}
const juce::String SnarlixAudioProcessor::getProgramName (int)
{
    return "Default";
}
void SnarlixAudioProcessor::changeProgramName (int, const juce::String&) {}

void SnarlixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SnarlixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A host project is outside input: anything that is not our own tree is
    // ignored and leaves the instance exactly as it was.
    (void) Service::restoreFromStateBlob (parameters, data, sizeInBytes);
}

bool SnarlixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SnarlixAudioProcessor();
}
