/*
 * Holds a gain as a linear factor while its text box speaks decibels. decibelText and
 * parseDecibels convert each way, and the two text overrides add what belongs to the control: the
 * suffix going out, the range limits coming in.
 */
#include "GainSlider.h"

#include "Palette.h"

#include <cmath>

GainSlider::GainSliderLookAndFeel::~GainSliderLookAndFeel() = default;

GainSlider::GainSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    setLookAndFeel (&look);
    setRange (-60.0, 12.0, static_cast<double> (0.1f));
    setValue (0.0);
    setTextValueSuffix (" dB");
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (Palette::base));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (Palette::base));
    setColour (juce::Slider::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::trackColourId, juce::Colours::white);
}

GainSlider::~GainSlider()
{
    // The look is a member and is destroyed before the Slider base, so the base has to let go of
    // it here.
    setLookAndFeel (nullptr);
}

juce::String GainSlider::decibelText (double linearGain)
{
    // Negated so that NaN, like zero and below, gives "-inf" and stays out of the logarithm.
    if (! (linearGain > 0.0))
        return "-inf";

    // Rounded first, so values just below unity read "0.0", not "-0.0".
    const auto tenths = std::round (20.0 * std::log10 (linearGain) * 10.0);
    if (tenths == 0.0)
        return "0.0";

    // A gain of 2.0 is 6.02 dB, so tenths is 60 and the result "+6.0".
    const juce::String text (tenths / 10.0, 1);
    return tenths > 0.0 ? "+" + text : text;
}

std::optional<double> GainSlider::parseDecibels (const juce::String& text)
{
    auto t = text.trim();
    if (t.endsWithIgnoreCase ("db"))
        t = t.dropLastCharacters (2).trimEnd();

    if (t.equalsIgnoreCase ("-inf"))
        return 0.0;

    if (t.startsWithChar ('+'))
        t = t.substring (1);

    // Accept only a plain decimal number, so typos leave the value alone.
    const auto number = t.initialSectionContainingOnly ("0123456789.-");
    if (number.isEmpty() || number != t || ! number.containsAnyOf ("0123456789"))
        return std::nullopt;

    // "-6 dB" gets here as "-6" and gives about 0.501.
    return std::pow (10.0, number.getDoubleValue() / 20.0);
}

juce::String GainSlider::getTextFromValue (double linearGain)
{
    return decibelText (linearGain) + getTextValueSuffix();
}

double GainSlider::getValueFromText (const juce::String& text)
{
    if (const auto linearGain = parseDecibels (text))
        return juce::jlimit (getMinimum(), getMaximum(), *linearGain);

    // Unreadable text hands back the present value, so the slider stays put.
    return getValue();
}
