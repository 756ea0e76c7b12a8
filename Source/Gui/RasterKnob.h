#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob that shows one frame of a pre-rendered film strip: 101
// square frames stacked top to bottom, frame 0 the minimum, 100 the maximum.
class RasterKnob : public juce::Slider
{
public:
    class RasterKnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // Uses the embedded knob strip.
        RasterKnobLookAndFeel();
        // Uses the given strip; it must hold 101 frames, stacked vertically.
        explicit RasterKnobLookAndFeel (juce::Image filmStrip);
        ~RasterKnobLookAndFeel() override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;

        // The frame shown at a position between 0 and 1. Rounds upwards, so
        // any movement away from the minimum shows at least the first step.
        static int frameIndexForPosition (float sliderPosProportional) noexcept;

        static constexpr int numFrames = 101;

    private:
        juce::Image strip;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RasterKnobLookAndFeel)
    };

    RasterKnob();
    ~RasterKnob() override;

private:
    RasterKnobLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RasterKnob)
};
