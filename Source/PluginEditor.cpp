/*
 * Builds the plug-in window over the processor's state. The constructor sizes the window, ties
 * controls to parameters by ID, then styles the controls and adds them as children. From then on
 * values pass between control and parameter through the attachments, with no code here in between.
 * Painting draws the background picture, and resizing takes the bounds from EditorLayout. The
 * oscilloscope is borrowed from the processor, so it outlives the window and is coloured and added
 * again for each new editor.
 */
#include "PluginEditor.h"

#include <BinaryData.h>

#include "Dsp/FuzzEngine.h"
#include "Gui/EditorLayout.h"
#include "Gui/Palette.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
constexpr int editorWidth = 400;
constexpr int editorHeight = 650;

void setTextBoxColours (juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (Palette::textBoxText));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (Palette::textBoxBackground));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

// Serves the slider, button and combo box attachments alike, since they share the constructor
// arguments state, ID and control. The caller must keep the result: destroying it ends the link.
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
    // This calls resized() at once, so the first layout runs before the attachments exist and
    // while the preset panel is the sole child.
    setSize (editorWidth, editorHeight);

    auto& state = snarlixProcessor.getValueTreeState();
    toneAttachment = attach<SliderAttachment> (state, ParamIDs::tone, toneKnob);
    powerAttachment = attach<SliderAttachment> (state, ParamIDs::power, powerKnob);
    bypassAttachment = attach<ButtonAttachment> (state, ParamIDs::bypass, bypassSwitch);
    inputAttachment = attach<SliderAttachment> (state, ParamIDs::inGain, inputGainSlider);
    outputAttachment = attach<SliderAttachment> (state, ParamIDs::outGain, outputGainSlider);

    // The items are the parameter's own choices, IDs from 1 in choice order,
    // as the attachment expects.
    const auto* modeChoice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ParamIDs::mode));
    // The list has to be filled before the attachment is made, because the attachment selects the
    // parameter's current choice as it is built. Without a choice parameter the engine's own names
    // fill the box.
    modeSelector.addItemList (modeChoice != nullptr ? modeChoice->choices : juce::StringArray (FuzzEngine::modeNames, FuzzEngine::numModes), 1);
    // Shows the first mode in case nothing gets attached. Done after attaching, this would set the
    // parameter to its first choice and lose the current mode.
    modeSelector.setSelectedItemIndex (0);
    modeAttachment = attach<ComboBoxAttachment> (state, ParamIDs::mode, modeSelector);

    // Styles, text boxes and colours are set once here rather than on every
    // paint, which would otherwise keep asking for repaints.
    setUpChildren();
}

// The oscilloscope is no member, so it survives. It listens to its parent, and hears of this
// deletion in time to stop its repaint timer.
SnarlixAudioProcessorEditor::~SnarlixAudioProcessorEditor() = default;

void SnarlixAudioProcessorEditor::setUpChildren()
{
    for (auto* knob : { &toneKnob, &powerKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // The false keeps the value box editable, so a value can be typed as well as dragged.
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

    // A reference to the processor's component: it must not be deleted or stored by value here.
    auto& oscilloscope = snarlixProcessor.getOscilloscope();
    oscilloscope.setColours (juce::Colour (Palette::oscilloscopeBackground), juce::Colour (Palette::base));
    oscilloscope.repaint();

    // Stacking order: the preset panel lowest, then these in this order.
    addAndMakeVisible (toneKnob);
    addAndMakeVisible (powerKnob);
    addAndMakeVisible (inputGainSlider);
    addAndMakeVisible (outputGainSlider);
    addAndMakeVisible (bypassSwitch);
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (versionLabel);
    // Gaining a parent is what starts the oscilloscope's repaint timer. Adding it as a child
    // passes no ownership.
    addAndMakeVisible (oscilloscope);
}

void SnarlixAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The cache keeps the decoded picture, so repeated paints do not decode it.
    const auto background = juce::ImageCache::getFromMemory (BinaryData::SnarlixBG_png,
                                                             BinaryData::SnarlixBG_pngSize);

    // Filled first, so the window still has a solid ground if the picture fails to decode or has
    // transparent parts.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// Also reached from the constructor through setSize, where getOscilloscope() may create the
// component. Nothing here may rely on the attachments.
void SnarlixAudioProcessorEditor::resized()
{
    const auto layout = EditorLayout::forSize (getWidth(), getHeight());
    presetPanel.setBounds (layout.presetPanel);
    toneKnob.setBounds (layout.toneKnob);
    powerKnob.setBounds (layout.powerKnob);
    modeSelector.setBounds (layout.modeSelector);
    inputGainSlider.setBounds (layout.inputGain);
    outputGainSlider.setBounds (layout.outputGain);
    bypassSwitch.setBounds (layout.bypass);
    versionLabel.setBounds (layout.versionLabel);
    snarlixProcessor.getOscilloscope().setBounds (layout.oscilloscope);
}
