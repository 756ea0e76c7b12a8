/*
 * Sends a file to the system trash, returning the framework's result.
 */
#include "Trash.h"

namespace Service
{
bool moveFileToTrash (const juce::File& file)
{
    return file.moveToTrash();
}
} // namespace Service
