#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The bypass switch: a toggle button drawn as a chrome toggle switch,
// lever up while the effect is active, lever down while it is bypassed.
class BypassButton : public juce::ToggleButton
{
public:
    class BypassButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        BypassButtonLookAndFeel() = default;
        ~BypassButtonLookAndFeel() override;

        // The switch paints its own pictures; there is no tick box to draw.
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButtonLookAndFeel)
    };

    BypassButton();
    ~BypassButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    juce::Image leverUpPicture;
    juce::Image leverDownPicture;
    BypassButtonLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
};
