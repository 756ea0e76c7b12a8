#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// Makes a tree from outside (a host project, a preset file) safe to hand to
// replaceState. The framework turns a PARAM "value" of "nan" into a NaN raw
// value that the audio thread would play, and one of "abc" into 0. So every
// "value" of a known parameter that is not a finite number becomes that
// parameter's current value, and a finite one outside the range is pulled to
// the nearer end. Everything else, unknown properties and children included,
// is left exactly as it came.
juce::ValueTree withSafeParameterValues (juce::ValueTree incoming,
                                         const juce::AudioProcessorValueTreeState& current);
} // namespace Service
