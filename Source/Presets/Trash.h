#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
// Moves a file to the desktop's trash so the user can restore it.
// Returns false, leaving the file in place, when that is not possible.
bool moveFileToTrash (const juce::File& file);
} // namespace Service
