#include "FactoryPresets.h"

#include "FactoryPresetData.h"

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
