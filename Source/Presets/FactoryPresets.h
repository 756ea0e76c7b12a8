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

// Writes each factory preset into the folder under its own file name,
// unless a file or folder of that name is there already: a user's file is
// never replaced.
void writeFactoryPresets (const juce::File& folder);
} // namespace Service
