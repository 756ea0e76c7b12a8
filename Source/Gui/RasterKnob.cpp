/*
 * Draws a rotary slider by copying one frame out of a tall image. The look turns the slider's
 * proportional position into a frame index and the index into a vertical offset, then scales that
 * frame to the slider's rectangle. The knob detaches the look before the look member is destroyed.
 */
#include "RasterKnob.h"

#include <BinaryData.h>

#include <cmath>

RasterKnob::RasterKnobLookAndFeel::RasterKnobLookAndFeel()
    : RasterKnobLookAndFeel (juce::ImageCache::getFromMemory (BinaryData::MiniBrute_png,
                                                              BinaryData::MiniBrute_pngSize))
{
}

RasterKnob::RasterKnobLookAndFeel::RasterKnobLookAndFeel (juce::Image filmStrip)
    : strip (std::move (filmStrip))
{
}

RasterKnob::RasterKnobLookAndFeel::~RasterKnobLookAndFeel() = default;

int RasterKnob::RasterKnobLookAndFeel::frameIndexForPosition (float sliderPosProportional) noexcept
{
    // Multiplied and rounded in single precision, so 0.995 lands on the
    // last frame and 0.001 on the first step.
    const auto frame = static_cast<int> (std::ceil (sliderPosProportional * static_cast<float> (numFrames - 1)));
    // Positions outside 0 to 1 show the first or last frame rather than reading beyond the strip.
    return juce::jlimit (0, numFrames - 1, frame);
}

void RasterKnob::RasterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                          int height, float sliderPosProportional,
                                                          float, float, juce::Slider&)
{
    if (! strip.isValid())
        return;

    const int stripWidth = strip.getWidth();
    const int stripHeight = strip.getHeight();
    const int frameHeight = stripHeight / numFrames;
    // Multiplied before dividing, so rounding does not add up when the height is no multiple of
    // 101: in a strip 1015 high, frame 100 starts at 1004, not at 100 * 10 = 1000.
    const int sourceY = (frameIndexForPosition (sliderPosProportional) * stripHeight) / numFrames;

    g.drawImage (strip, x, y, width, height, 0, sourceY, stripWidth, frameHeight, false);
}

RasterKnob::RasterKnob()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setLookAndFeel (&look);
}

RasterKnob::~RasterKnob()
{
    setLookAndFeel (nullptr);
}
