#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Service
{
// The presets that come with the plug-in: the files of Resources/presets,
// compiled in so that a new preset folder starts with them.
struct FactoryPreset
{
    juce::String fileName; // the name and the extension, as shipped
    const char* data = nullptr;
    int size = 0;
};

std::vector<FactoryPreset> factoryPresets();

// A factory preset as the plug-in state that loading it from the preset
// folder leaves (its parameters, and its name as the current preset's), in
// the form a host stores: the LV2 bundle's presets are made from these.
struct FactoryPresetState
{
    juce::String name;
    juce::MemoryBlock state;
};

std::vector<FactoryPresetState> factoryPresetStates();

// Writes each factory preset into the folder under its own file name,
// unless a file or folder of that name is there already: a user's file is
// never replaced.
void writeFactoryPresets (const juce::File& folder);
} // namespace Service
