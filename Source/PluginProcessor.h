#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "Dsp/NoiseGenerator.h"
#include "Presets/PresetManager.h"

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
    juce::AudioVisualiserComponent& getOscilloscope() noexcept { return oscilloscope; }
    Service::PresetManager& getPresetManager() noexcept { return *presetManager; }
    FuzzEngine::NoiseGenerator& getNoiseGenerator() noexcept { return noise; }

private:
    juce::AudioProcessorValueTreeState parameters;
    // The oscilloscope is a component with a running timer, and the host may
    // build and delete an instance on any thread while the message thread
    // runs that timer (JUCE's LV2 client has a message thread of its own).
    // The framework's message-thread lock is held from the oscilloscope's
    // construction to the end of the constructor, and from the start of the
    // destructor until the oscilloscope is gone; at no other time.
    std::unique_ptr<juce::MessageManagerLock> oscilloscopeLock;
    juce::AudioVisualiserComponent oscilloscope;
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
