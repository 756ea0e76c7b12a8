#include "FuzzSupport.h"
#include "StateSanitiser.h"

#include <cstdint>

// Arbitrary bytes as a preset file in the (scratch) preset folder, loaded by
// name. A file that is not well-formed XML (in UTF-8, or UTF-16 with a
// byte-order mark) must change nothing; whatever the
// file, no parameter leaves its range and the current name stays a name.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::requireScratchHome();
    (void) FuzzSupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return -1;

    auto& p = FuzzSupport::processor();
    const auto file = Service::PresetManager::fileForPreset ("Fuzz");
    if (! file.replaceWithData (data, size))
        FuzzSupport::fail ("cannot write the preset file");

    const auto before = FuzzSupport::take (p);
    const bool wellFormed = Service::xmlFromPresetFile (file) != nullptr;

    p.getPresetManager().loadPreset ("Fuzz");

    if (! wellFormed && FuzzSupport::take (p) != before)
        FuzzSupport::fail ("a preset file that is no XML changed the parameters, \"presetName\" or \"version\"");
    FuzzSupport::checkParameters (p);

    const auto current = p.getPresetManager().getCurrentPreset();
    if (wellFormed && current != "Fuzz" && current != before.presetName)
        FuzzSupport::fail ("after a load the current preset is neither the loaded one nor the previous one");
    return 0;
}
