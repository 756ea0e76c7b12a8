#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Palette.h"

// A push button of the preset bar: a flat dark face that stays the same
// on hover and press; only the framework's label text is drawn on it.
class PresetButton : public juce::TextButton
{
public:
    class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PresetButtonLookAndFeel() = default;
        ~PresetButtonLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        const juce::Colour baseColour { Palette::base };
    };

    PresetButton();
    ~PresetButton() override;

private:
    PresetButtonLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
};
