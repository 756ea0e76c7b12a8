#include "FuzzSupport.h"
#include "Render.h"
#include "State/OutsideXml.h"

#include <cstdint>

// Arbitrary bytes as a preset from outside. The first byte picks how the
// rest is stored (bits 0-1): as it stands, after a UTF-8 byte-order mark,
// or widened to UTF-16 (little- or big-endian) after its byte-order mark,
// so that every mutation of the markup reaches the reader in each
// encoding; and the way it comes in (bits 2-3): a preset file loaded by
// name, the renderer's --preset and --preset-file, or the text of a host's
// state blob. A refused input must change nothing (and the renderer must
// say so); whatever the input, no parameter leaves its range and the
// current name stays a name.
namespace
{
juce::MemoryBlock encoded (const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes;
    if (size == 0)
        return bytes;

    const auto encoding = data[0] & 3;
    ++data;
    --size;

    if (encoding == 0)
    {
        bytes.append (data, size);
        return bytes;
    }
    if (encoding == 1)
    {
        bytes.append ("\xef\xbb\xbf", 3);
        bytes.append (data, size);
        return bytes;
    }

    // Sized once, zeroed, and each byte put in the low half of its unit:
    // appended unit by unit, the block grew by one reallocation per unit,
    // which under ASan's quarantine took gigabytes for an input of 56 KB.
    const bool littleEndian = encoding == 2;
    bytes.setSize (2 + 2 * size, true);
    auto* units = static_cast<uint8_t*> (bytes.getData());
    units[0] = littleEndian ? 0xff : 0xfe;
    units[1] = littleEndian ? 0xfe : 0xff;
    for (size_t i = 0; i < size; ++i)
        units[2 + 2 * i + (littleEndian ? 0 : 1)] = data[i];
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return FuzzSupport::initialise();
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > FuzzSupport::maxInputBytes)
        return -1;

    auto& p = FuzzSupport::processor();
    const auto way = size > 0 ? (data[0] >> 2) & 3 : 0;
    const auto bytes = encoded (data, size);

    const auto before = FuzzSupport::take (p);
    bool accepted = false;
    if (way == 3)
    {
        juce::MemoryOutputStream blob;
        blob.writeInt (0x21324356); // "VC2!"
        blob.writeInt (static_cast<int> (bytes.getSize()));
        blob.write (bytes.getData(), bytes.getSize());
        blob.writeByte (0);
        accepted = FuzzSupport::ours (Service::xmlFromStateBlob (blob.getData(), static_cast<int> (blob.getDataSize())));
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getDataSize()));
    }
    else
    {
        const auto file = Service::PresetManager::fileForPreset ("Fuzz");
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()) && bytes.getSize() > 0)
            FuzzSupport::fail ("cannot write the preset file");
        accepted = FuzzSupport::ours (Service::xmlFromPresetFile (file));

        if (way == 0)
        {
            p.getPresetManager().loadPreset ("Fuzz");
        }
        else
        {
            RenderOptions options;
            if (way == 1)
                options.presetName = "Fuzz";
            else
                options.presetFile = file.getFullPathName();
            const auto error = applySettings (p, options, {});
            if (accepted && error.has_value())
                FuzzSupport::fail ("the renderer refused a preset the plug-in reads");
            if (! accepted && file.existsAsFile() && ! error.has_value())
                FuzzSupport::fail ("the renderer took a preset the plug-in refuses, without a word");
        }
    }

    if (FuzzSupport::take (p) != before && ! accepted)
        FuzzSupport::fail ("a refused input changed the parameters, \"presetName\" or \"version\"");
    FuzzSupport::checkParameters (p);

    // Whatever was taken saves as a state that reads back: nothing is lost.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (! FuzzSupport::ours (Service::xmlFromStateBlob (saved.getData(), static_cast<int> (saved.getSize()))))
        FuzzSupport::fail ("the saved state does not read back");

    const auto current = p.getPresetManager().getCurrentPreset();
    if (way <= 1 && accepted && current != "Fuzz" && current != before.presetName)
        FuzzSupport::fail ("after a load the current preset is neither the loaded one nor the previous one");
    return 0;
}
