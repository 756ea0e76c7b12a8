#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor's children go, for an editor of width w and height h.
// The fixed 400 x 650 window is the one the artwork is drawn for; the
// formulas keep the arrangement defined for any other size a host forces.
struct EditorLayout
{
    juce::Rectangle<int> presetPanel, toneKnob, powerKnob, modeSelector, inputGain, outputGain, bypass, versionLabel, oscilloscope;

    static EditorLayout forSize (int w, int h) noexcept
    {
        // The preset bar is a tenth of the height, rounded.
        const int panel = juce::roundToInt (static_cast<float> (h) * 0.1f);
        const int columnX = w / 6;
        const int columnWidth = static_cast<int> (w / 1.5);
        const int labelHeight = juce::jmin (h, 20);

        EditorLayout l;
        l.presetPanel = { 0, 0, w, panel };
        l.toneKnob = { 95, 385, 59, 79 };
        l.powerKnob = { 246, 385, 59, 79 };
        l.modeSelector = { columnX, panel + 10, columnWidth, 25 };
        l.inputGain = { 5, 2 * panel + 15, 60, 435 };
        l.outputGain = { w - 65, 2 * panel + 15, 60, 435 };
        l.bypass = { w / 2 - 37, 450, 75, 75 };
        l.versionLabel = { 0, h - labelHeight, juce::jmin (w, 100), labelHeight };
        l.oscilloscope = { columnX, panel + 40, columnWidth, 25 };
        return l;
    }
};
