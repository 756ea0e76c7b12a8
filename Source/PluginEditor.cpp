#include "PluginEditor.h"

#include <BinaryData.h>

#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
constexpr int editorWidth = 400;
constexpr int editorHeight = 650;

const juce::Colour textBoxText { 0xffffffff };
const juce::Colour textBoxBackground { 0xff303030 };
const juce::Colour oscilloscopeBackground { 0xffcccccc }; // the artwork's backdrop grey
const juce::Colour oscilloscopeTrace { 0xff2a2a2a };

void setTextBoxColours (juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxTextColourId, textBoxText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, textBoxBackground);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                                    Control& control)
{
    // A missing parameter leaves its control unattached; the rest still works.
    if (state.getParameter (parameterID) == nullptr)
        return nullptr;

    return std::make_unique<Attachment> (state, parameterID, control);
}
} // namespace

SnarlixAudioProcessorEditor::SnarlixAudioProcessorEditor (SnarlixAudioProcessor& p)
    : juce::AudioProcessorEditor (&p),
      snarlixProcessor (p),
      presetPanel (p.getPresetManager())
{
    addAndMakeVisible (presetPanel);
    setSize (editorWidth, editorHeight);

    auto& state = snarlixProcessor.getValueTreeState();
    toneAttachment = attach<SliderAttachment> (state, ParamIDs::tone, toneKnob);
    powerAttachment = attach<SliderAttachment> (state, ParamIDs::power, powerKnob);
    bypassAttachment = attach<ButtonAttachment> (state, ParamIDs::bypass, bypassSwitch);
    inputAttachment = attach<SliderAttachment> (state, ParamIDs::inGain, inputGainSlider);
    outputAttachment = attach<SliderAttachment> (state, ParamIDs::outGain, outputGainSlider);

    modeSelector.addItemList ({ "Crunch", "Potato", "Hiss" }, 1);
    modeSelector.setSelectedItemIndex (0);
    modeAttachment = attach<ComboBoxAttachment> (state, ParamIDs::mode, modeSelector);

    // Styles, text boxes and colours are set once here rather than on every
    // paint, which would otherwise keep asking for repaints.
    setUpChildren();
}

SnarlixAudioProcessorEditor::~SnarlixAudioProcessorEditor() = default;

void SnarlixAudioProcessorEditor::setUpChildren()
{
    for (auto* knob : { &toneKnob, &powerKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 20);
        setTextBoxColours (*knob);
    }

    for (auto* fader : { &inputGainSlider, &outputGainSlider })
    {
        fader->setSliderStyle (juce::Slider::LinearVertical);
        fader->setTextBoxStyle (juce::Slider::TextBoxAbove, false, 55, 20);
        fader->setTextValueSuffix (" dB");
        setTextBoxColours (*fader);
    }

    bypassSwitch.setButtonText ("Bypass");

    versionLabel.setText (juce::String ("Version ") + Snarlix::versionString, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, juce::Colours::black);

    auto& oscilloscope = snarlixProcessor.getOscilloscope();
    oscilloscope.setColours (oscilloscopeBackground, oscilloscopeTrace);
    oscilloscope.repaint();

    // Stacking order: the preset panel lowest, then these in this order.
    addAndMakeVisible (toneKnob);
    addAndMakeVisible (powerKnob);
    addAndMakeVisible (inputGainSlider);
    addAndMakeVisible (outputGainSlider);
    addAndMakeVisible (bypassSwitch);
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (oscilloscope);
}

void SnarlixAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The cache keeps the decoded picture, so repeated paints do not decode it.
    const auto background = juce::ImageCache::getFromMemory (BinaryData::SnarlixBG_png,
                                                             BinaryData::SnarlixBG_pngSize);

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void SnarlixAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int panelHeight = juce::roundToInt (juce::jmin (static_cast<float> (h), static_cast<float> (h) * 0.1f));
    const int selectorX = w / 6;
    const int selectorWidth = static_cast<int> (w / 1.5);

    presetPanel.setBounds (0, 0, w, panelHeight);
    toneKnob.setBounds (95, 385, 59, 79);
    powerKnob.setBounds (246, 385, 59, 79);
    modeSelector.setBounds (selectorX, panelHeight + 10, selectorWidth, 25);
    inputGainSlider.setBounds (5, 2 * panelHeight + 15, 60, 435);
    outputGainSlider.setBounds (w - 65, 2 * panelHeight + 15, 60, 435);
    bypassSwitch.setBounds (w / 2 - 37, 450, 75, 75);
    versionLabel.setBounds (0, h - juce::jmin (h, 20), juce::jmin (w, 100), juce::jmin (h, 20));
    snarlixProcessor.getOscilloscope().setBounds (selectorX, panelHeight + 40, selectorWidth, 25);
}
