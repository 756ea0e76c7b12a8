#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Palette.h"

// The plug-in's drop-downs: a flat, dark body and list. Both show their
// text on one line (shortened with an ellipsis) and open their list inside
// the window, with rows sized for the list's font rather than for the box.
// The mode selector (ModeCB) and the preset drop-down (PresetCB) are this
// one control, told the shape of their corners: the mode selector's body
// and highlighted row are rounded, the preset drop-down's square, so that it
// sits flush between the preset bar's buttons. Nothing else differs.
class DropDown : public juce::ComboBox
{
public:
    enum class Corners
    {
        rounded,
        square
    };

    class Look : public juce::LookAndFeel_V4
    {
    public:
        explicit Look (Corners cornerShape)
            : corners (cornerShape)
        {
        }
        ~Look() override = default;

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
        const Corners corners;
    };

    // The look is installed here and removed first thing on destruction,
    // before the look itself goes.
    explicit DropDown (Corners corners);
    ~DropDown() override;

private:
    Look look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropDown)
};

// The mode selector of the editor window: rounded corners.
class ModeCB : public DropDown
{
public:
    using ModeCBLookAndFeel = DropDown::Look;

    ModeCB()
        : DropDown (Corners::rounded)
    {
    }
};

// The preset drop-down of the preset bar: square corners.
class PresetCB : public DropDown
{
public:
    using PresetCBLookAndFeel = DropDown::Look;

    PresetCB()
        : DropDown (Corners::square)
    {
    }
};
