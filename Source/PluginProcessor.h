#pragma once

#include <array>
#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "Dsp/NoiseGenerator.h"
#include "Presets/PresetManager.h"

// What the oscilloscope shows: what JUCE's audio visualiser keeps of one
// channel, 512 entries each holding the smallest and largest of 256
// samples, fed by the audio thread whether or not a window is open. It is
// kept apart from the component that draws it, so that building and
// deleting an instance, on whatever thread a host does it, touches no
// component: JUCE wants a component built and repainted under the message
// thread's lock, and a host that waits on its message thread for the
// thread building the instance would hang on that lock for good.
class ScopeTrace
{
public:
    static constexpr int numEntries = 512;
    static constexpr int samplesPerEntry = 256; // the framework's default

    // The audio thread's only call. It takes the same steps as the
    // framework's own, a sample at a time, but keeps the counters in
    // locals and folds each run of samples inside one entry in a plain
    // loop: an atomic decrement per sample cost as much as a third of the
    // shaping. The entries and the published index come out the same.
    void push (const juce::AudioBuffer<float>& buffer) noexcept
    {
        if (buffer.getNumChannels() < 1)
            return;
        const auto* samples = buffer.getReadPointer (0);
        const int numSamples = buffer.getNumSamples();

        int sub = subSample.load (std::memory_order_relaxed);
        int next = nextSample.load (std::memory_order_relaxed);
        auto lowest = value.getStart(), highest = value.getEnd();

        for (int i = 0; i < numSamples;)
        {
            if (sub <= 1) // the sample that starts a new entry
            {
                if (++next == numEntries)
                    next = 0;
                nextSample.store (next);
                entries[static_cast<size_t> (next)] = juce::Range<float> (lowest, highest);
                sub = samplesPerEntry;
                lowest = highest = samples[i++];
                continue;
            }

            // The rest of this entry, as far as the block goes.
            const int run = juce::jmin (sub - 1, numSamples - i);
            for (int k = 0; k < run; ++k)
            {
                const auto sample = samples[i + k];
                // As Range::getUnionWith and Range's constructor do it,
                // down to the sign of a zero.
                lowest = juce::jmin (sample, lowest);
                highest = juce::jmax (lowest, juce::jmax (sample, highest));
            }
            sub -= run;
            i += run;
        }

        subSample.store (sub, std::memory_order_relaxed);
        value = juce::Range<float> (lowest, highest);
    }

    const juce::Range<float>* levels() const noexcept { return entries.data(); }
    int next() const noexcept { return nextSample; }

private:
    std::array<juce::Range<float>, numEntries> entries {};
    juce::Range<float> value;
    std::atomic<int> nextSample { 0 }, subSample { 0 };
};

// The trace drawn: JUCE's audio visualiser (its background, colours and
// path) over the processor's trace. It is made on the message thread when
// the editor first asks for it, and its repaint timer runs only while it
// sits in a window: started and stopped on the message thread as the
// editor adds it and goes, so when a host deletes the instance on another
// thread no timer callback can meet the deletion. A trace no window shows
// is never painted, so what the window shows is the same as with a timer
// that runs for the instance's whole life.
class SnarlixOscilloscope : public juce::AudioVisualiserComponent,
                            private juce::ComponentListener
{
public:
    static constexpr int repaintPeriodMs = 22;

    explicit SnarlixOscilloscope (const ScopeTrace& trace);
    ~SnarlixOscilloscope() override;

    void paintChannel (juce::Graphics&, juce::Rectangle<float> area,
                       const juce::Range<float>*, int, int) override;

    // The framework's timer behind the repaints (a private base of the
    // visualiser), for the tests to see its period.
    const juce::Timer& repaintTimer() const noexcept;

private:
    void parentHierarchyChanged() override;
    void componentBeingDeleted (juce::Component&) override;
    void follow (juce::Component* parent);

    const ScopeTrace& trace;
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
    // Made on first use, on the message thread (the editor's).
    SnarlixOscilloscope& getOscilloscope();
    Service::PresetManager& getPresetManager() noexcept { return *presetManager; }
    FuzzEngine::NoiseGenerator& getNoiseGenerator() noexcept { return noise; }

private:
    juce::AudioProcessorValueTreeState parameters;
    ScopeTrace scopeTrace;
    std::unique_ptr<SnarlixOscilloscope> oscilloscope;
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
