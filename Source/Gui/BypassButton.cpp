#include "BypassButton.h"

#include <BinaryData.h>

BypassButton::BypassButtonLookAndFeel::~BypassButtonLookAndFeel() = default;

void BypassButton::BypassButtonLookAndFeel::drawTickBox (juce::Graphics&, juce::Component&, float, float,
                                                         float, float, bool, bool, bool, bool)
{
}

BypassButton::BypassButton()
    : juce::ToggleButton (juce::String())
{
    setLookAndFeel (&look);
    // Toggle.png holds the lever up (effect active), Toggle1.png the lever down.
    leverUpPicture = juce::ImageCache::getFromMemory (BinaryData::Toggle_png, BinaryData::Toggle_pngSize);
    leverDownPicture = juce::ImageCache::getFromMemory (BinaryData::Toggle1_png, BinaryData::Toggle1_pngSize);
}

BypassButton::~BypassButton()
{
    setLookAndFeel (nullptr);
}

void BypassButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Hover and press give no feedback: only the toggle state moves the lever.
    const auto& picture = getToggleState() ? leverDownPicture : leverUpPicture;
    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
