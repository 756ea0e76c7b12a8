#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Gui/BypassButton.h"
#include "Gui/DropDowns.h"
#include "Gui/ExtLabel.h"
#include "Gui/GainSlider.h"
#include "Gui/PresetPanel.h"
#include "Gui/RasterKnob.h"

class SnarlixAudioProcessor;

// The plug-in's fixed 400 x 650 window: the pedal artwork, the controls
// attached to the parameters, the preset bar and the processor's
// oscilloscope, which the editor only shows and never owns.
class SnarlixAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SnarlixAudioProcessorEditor (SnarlixAudioProcessor&);
    ~SnarlixAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void setUpChildren();

    SnarlixAudioProcessor& snarlixProcessor;

    Gui::PresetPanel presetPanel;
    ExtLabel versionLabel;
    RasterKnob toneKnob;
    RasterKnob powerKnob;
    BypassButton bypassSwitch;
    ModeCB modeSelector;
    GainSlider inputGainSlider;
    GainSlider outputGainSlider;

    // Declared after the controls so they are destroyed first.
    std::unique_ptr<SliderAttachment> toneAttachment;
    std::unique_ptr<SliderAttachment> powerAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnarlixAudioProcessorEditor)
};
