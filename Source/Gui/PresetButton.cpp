/*
 * Installs a look that fills the whole button with one colour, ignoring the colour and state flags
 * passed in.
 */
#include "PresetButton.h"

void PresetButton::PresetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button&,
                                                                  const juce::Colour&, bool, bool)
{
    g.setColour (baseColour);
    g.fillAll();
}

PresetButton::PresetButton()
{
    setLookAndFeel (&look);
}

PresetButton::~PresetButton()
{
    setLookAndFeel (nullptr);
}
