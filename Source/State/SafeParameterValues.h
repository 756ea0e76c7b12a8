#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// Makes a tree from outside safe to hand to replaceState. The framework
// turns a "value" of "nan" into a NaN raw value that the audio thread would
// play, and one of "abc" into 0; and it attaches a parameter to any child of
// the root that carries its "id", whatever the child's type. So the "value"
// of every such child becomes a plain number: the parameter's current value
// when the text is no finite number, else the number pulled into the
// parameter's range. Everything else, unknown properties and children
// included, is left exactly as it came.
juce::ValueTree withSafeParameterValues (juce::ValueTree incoming,
                                         const juce::AudioProcessorValueTreeState& current);
} // namespace Service
