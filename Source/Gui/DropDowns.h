#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Palette.h"

// The mode selector of the editor window. Its list and body are drawn
// flat and dark, with rounded corners. Both drop-downs show their text on
// one line (shortened with an ellipsis) and open their list inside the
// window, with rows sized for the list's font rather than for the box.
class ModeCB : public juce::ComboBox
{
public:
    class ModeCBLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ModeCBLookAndFeel() = default;
        ~ModeCBLookAndFeel() override = default;

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted,
                                bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH,
                           juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

        const juce::Colour baseColour { Palette::base };
    };

    ModeCB();
    ~ModeCB() override;

private:
    ModeCBLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeCB)
};

// The preset drop-down of the preset bar: the same look as the mode
// selector, but with square corners so it sits flush between the buttons.
class PresetCB : public juce::ComboBox
{
public:
    class PresetCBLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PresetCBLookAndFeel() = default;
        ~PresetCBLookAndFeel() override = default;

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted,
                                bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH,
                           juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

        const juce::Colour baseColour { Palette::base };
    };

    PresetCB();
    ~PresetCB() override;

private:
    PresetCBLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCB)
};
