#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// Replaces the parameter tree with one restored from outside (a host's
// project or a preset file). A parameter the new tree does not mention
// keeps its current value: left to itself, the framework would append an
// empty child for it and reset the parameter to its default. Values that
// are no finite number or lie outside a range are made safe first.
void restoreParameterTree (juce::AudioProcessorValueTreeState& state, juce::ValueTree newTree);

// The one way outside bytes become the parameter tree: the outside reader
// (OutsideXml.h), a root of the tree's own type, a tree whose saves the
// reader would take again (whatever a restore takes, a save gives back),
// then restoreParameterTree. False, with nothing changed, when the input
// is refused; callers in the plug-in stay silent about it.
// Whether a restore would take a document the outside reader returned.
bool isRestorable (const juce::AudioProcessorValueTreeState& state, const juce::XmlElement& xml);

bool restoreFromStateBlob (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
bool restoreFromPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file);
} // namespace Service
