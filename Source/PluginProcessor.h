#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "Dsp/NoiseGenerator.h"
#include "Presets/PresetManager.h"

// The trace of the processed signal: JUCE's audio visualiser, fed by the
// audio thread whether or not a window shows it. Its repaint timer runs only
// while it sits in a window, and is started and stopped on the message
// thread as the editor adds it and goes: a host may build and delete an
// instance on any thread, and a timer callback must never run on a
// component that another thread is deleting. So no lock is needed, and
// nothing a host can wait on is taken. A trace nobody shows is never
// painted, so what the window shows is the same as with a timer that runs
// for the instance's whole life.
class SnarlixOscilloscope : public juce::AudioVisualiserComponent,
                            private juce::ComponentListener
{
public:
    static constexpr int numEntries = 512;
    static constexpr int repaintPeriodMs = 22;

    SnarlixOscilloscope();
    ~SnarlixOscilloscope() override;

    // The framework's timer behind the repaints (a private base of the
    // visualiser), for the tests to see its period.
    const juce::Timer& repaintTimer() const noexcept;

private:
    void parentHierarchyChanged() override;
    void componentBeingDeleted (juce::Component&) override;
    void follow (juce::Component* parent);

    juce::Component* watchedParent = nullptr;
};

class SnarlixAudioProcessor : public juce::AudioProcessor
{
public:
    SnarlixAudioProcessor();
    ~SnarlixAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    SnarlixOscilloscope& getOscilloscope() noexcept { return oscilloscope; }
    Service::PresetManager& getPresetManager() noexcept { return *presetManager; }
    FuzzEngine::NoiseGenerator& getNoiseGenerator() noexcept { return noise; }

private:
    juce::AudioProcessorValueTreeState parameters;
    SnarlixOscilloscope oscilloscope;
    std::unique_ptr<Service::PresetManager> presetManager;

    // The atomics behind getRawParameterValue, looked up once so the audio
    // thread does one atomic load per parameter per block and nothing else.
    std::atomic<float>* toneValue = nullptr;
    std::atomic<float>* powerValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* inGainValue = nullptr;
    std::atomic<float>* outGainValue = nullptr;

    // Hiss's noise: this instance's own sequence, drawn only by the audio
    // thread.
    FuzzEngine::NoiseGenerator noise;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnarlixAudioProcessor)
};
