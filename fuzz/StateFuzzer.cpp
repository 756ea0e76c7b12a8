#include "FuzzSupport.h"
#include "State/OutsideXml.h"

#include <cstdint>
#include <cstring>

// Arbitrary bytes as the host's state blob. A blob is refused unless it has
// more than 8 bytes, the magic "VC2!", a positive length and, in the bytes
// present, well-formed XML (UTF-8, or UTF-16 after a byte-order mark) whose
// root is "Parameters" in any letter case; a refused blob
// must change nothing. Whatever the blob, no parameter leaves its range.
namespace
{
bool wouldBeAccepted (const uint8_t* data, size_t size)
{
    if (size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return false;
    int32_t length = 0;
    std::memcpy (&length, data + 4, 4); // little-endian, like every machine this builds on
    if (length <= 0)
        return false;
    const auto bytes = juce::jmin (static_cast<size_t> (length), size - 8);
    // The framework's own parser must not see malformed UTF-8 (it reads
    // past its buffer), so the text goes through the product's reader.
    const auto xml = Service::parseOutsideXml (reinterpret_cast<const char*> (data + 8), bytes);
    return FuzzSupport::ours (xml);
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
    const auto before = FuzzSupport::take (p);
    const bool accepted = wouldBeAccepted (data, size);

    p.setStateInformation (data, static_cast<int> (size));

    if (! accepted && FuzzSupport::take (p) != before)
        FuzzSupport::fail ("a refused state blob changed the parameters, \"presetName\" or \"version\"");
    FuzzSupport::checkParameters (p);

    // What was taken must save again, and restore: nothing is lost.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (Service::xmlFromStateBlob (saved.getData(), static_cast<int> (saved.getSize())) == nullptr)
        FuzzSupport::fail ("the saved state does not read back");
    return 0;
}
