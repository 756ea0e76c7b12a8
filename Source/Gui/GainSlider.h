#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The input and output gain fader. The value it holds is a linear gain
// factor; its value box reads and accepts that gain in decibels.
class GainSlider : public juce::Slider
{
public:
    class GainSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        GainSliderLookAndFeel() = default;
        ~GainSliderLookAndFeel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainSliderLookAndFeel)
    };

    GainSlider();
    ~GainSlider() override;

    // These take precedence over the text functions that a parameter
    // attachment installs, so the box shows decibels while the parameter,
    // its range and the host's text stay linear.
    juce::String getTextFromValue (double linearGain) override;
    double getValueFromText (const juce::String& text) override;

    // "-inf" for silence, else one decimal with an explicit sign above 0 dB.
    static juce::String decibelText (double linearGain);
    // Parses "-6", "-6 dB", "+3.5dB" or "-inf"; nothing for other text.
    static std::optional<double> parseDecibels (const juce::String& text);

private:
    GainSliderLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainSlider)
};
