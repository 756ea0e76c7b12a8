#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text label that opens the maker's web page in the default browser
// when it is clicked with the left mouse button.
class ExtLabel : public juce::Label
{
public:
    struct MainLabelLookAndFeel : public juce::LookAndFeel_V4
    {
        MainLabelLookAndFeel() = default;
        ~MainLabelLookAndFeel() override;
    };

    ExtLabel();
    ~ExtLabel() override;

    void mouseDown (const juce::MouseEvent&) override;

    // The maker's home page, from the build's company web site setting.
    static juce::URL makerPage();

private:
    MainLabelLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtLabel)
};
