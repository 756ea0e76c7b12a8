/*
 * Hands out the presets embedded in the binary in three forms: raw file contents, state blobs and
 * files on disk. The last two are both built from the raw list.
 */
#include "FactoryPresets.h"

#include "FactoryPresetData.h"
#include "PresetManager.h"
#include "State/OutsideXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
std::vector<FactoryPreset> factoryPresets()
{
    std::vector<FactoryPreset> presets;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        const char* resource = FactoryPresetData::namedResourceList[i];
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (resource, size);
        if (data != nullptr)
            presets.push_back ({ FactoryPresetData::getNamedResourceOriginalFilename (resource), data, size });
    }
    return presets;
}

std::vector<FactoryPresetState> factoryPresetStates()
{
    std::vector<FactoryPresetState> states;
    for (const auto& preset : factoryPresets())
    {
        // A preset that does not parse is left out, so the result can be shorter than
        // factoryPresets() and their indices need not match.
        auto xml = parseOutsideXml (preset.data, (size_t) preset.size);
        if (xml == nullptr)
            continue;

        // PresetManager::tryLoadPreset names the current preset after the
        // file, whatever the file holds.
        const auto name = preset.fileName.upToLastOccurrenceOf ("." + PresetManager::extension, false, true);
        // Set before the conversion below, so the blob carries the name. A file called "Warm" plus
        // the dot and extension gives "Warm".
        xml->setAttribute (PresetManager::presetNameProperty, name);
        FactoryPresetState state { name, {} };
        juce::AudioProcessor::copyXmlToBinary (*xml, state.state);
        states.push_back (std::move (state));
    }
    return states;
}

// Existing files are kept, including ones the user changed, while a deleted preset returns on the
// next call. A failed write is ignored.
void writeFactoryPresets (const juce::File& folder)
{
    for (const auto& preset : factoryPresets())
    {
        const auto file = folder.getChildFile (preset.fileName);
        if (! file.exists())
            (void) file.replaceWithData (preset.data, (size_t) preset.size);
    }
}
} // namespace Service
