#include "OutsideXml.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace Service
{
namespace
{
// Our documents are a prolog and one element tree, nothing else. The
// framework's parser loops forever on a processing instruction inside an
// element that text follows ("<a><?p?>x</a>"), and never returns from
// expanding a document type's entity that refers to another one. So a
// processing instruction after the first element, and any document type or
// entity declaration, make the text no preset or state.
bool hasOnlyPlainMarkup (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    // The first element: the first "<" that opens neither a processing
    // instruction nor a comment.
    int position = 0;
    for (;;)
    {
        position = text.indexOfChar (position, '<');
        if (position < 0)
            return true; // no element: the parser finds none either
        if (text.substring (position, position + 2) == "<?")
        {
            const auto end = text.indexOf (position, "?>");
            if (end < 0)
                return true;
            position = end + 2;
        }
        else if (text.substring (position, position + 4) == "<!--")
        {
            const auto end = text.indexOf (position, "-->");
            if (end < 0)
                return true;
            position = end + 3;
        }
        else
        {
            break;
        }
    }

    return text.indexOf (position, "<?") < 0;
}

// Text longer than this is no preset or state of ours, and the framework's
// strings count in int.
constexpr size_t maxTextBytes = static_cast<size_t> (std::numeric_limits<int>::max() / 4);

// Well-formed UTF-8 as the standard has it: no overlong form, no encoded
// surrogate, nothing past U+10FFFF. The framework's own check lets overlong
// forms through; its strings then keep their bytes and write them back out
// as text that is no UTF-8, so a state taken once could never be restored
// again.
bool isStrictUtf8 (const unsigned char* bytes, size_t numBytes)
{
    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t following = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            following = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            following = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            following = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false;
        }

        if (numBytes - i <= following || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= following; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;
        i += following + 1;
    }
    return true;
}

std::optional<juce::String> fromUtf8 (const char* bytes, size_t numBytes)
{
    numBytes = static_cast<size_t> (std::find (bytes, bytes + numBytes, '\0') - bytes);
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes > maxTextBytes || ! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes), numBytes))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, static_cast<int> (numBytes));
}

// Decoded by hand: the framework's conversion passes a lone surrogate on
// into the string, where it is no character at all.
std::optional<juce::String> fromUtf16 (const unsigned char* bytes, size_t numBytes, bool bigEndian)
{
    if (numBytes > maxTextBytes)
        return std::nullopt;

    const auto unitAt = [&] (size_t i)
    {
        return bigEndian ? static_cast<juce::uint32> ((bytes[i] << 8) | bytes[i + 1])
                         : static_cast<juce::uint32> (bytes[i] | (bytes[i + 1] << 8));
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes / 2 + 1);
    size_t i = 0;
    for (; i + 1 < numBytes; i += 2)
    {
        auto unit = unitAt (i);
        if (unit == 0)
            break;
        if (unit >= 0xdc00 && unit <= 0xdfff)
            return std::nullopt;
        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            if (i + 3 >= numBytes)
                return std::nullopt;
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        characters.push_back (static_cast<juce::juce_wchar> (unit));
    }

    // A byte left over is half a character: the text was cut.
    if (i + 1 == numBytes)
        return std::nullopt;

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

std::unique_ptr<juce::XmlElement> parseOutsideXml (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return nullptr;

    const auto* bytes = static_cast<const unsigned char*> (data);
    std::optional<juce::String> text;
    if (numBytes >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        text = fromUtf16 (bytes + 2, numBytes - 2, false);
    else if (numBytes >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes))
        text = fromUtf16 (bytes + 2, numBytes - 2, true);
    else
        text = fromUtf8 (reinterpret_cast<const char*> (bytes), numBytes);

    if (! text.has_value() || text->isEmpty() || ! hasOnlyPlainMarkup (*text))
        return nullptr;
    return juce::parseXML (*text);
}

std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;

    return parseOutsideXml (static_cast<const char*> (data) + 8, static_cast<size_t> (juce::jmin (sizeInBytes - 8, length)));
}

std::unique_ptr<juce::XmlElement> xmlFromPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return nullptr;
    return parseOutsideXml (bytes.getData(), bytes.getSize());
}

} // namespace Service
