#include "StateSanitiser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace Service
{
namespace
{
// The number a "value" property stands for, if it is a plain finite number.
// The whole text must be one number: "1.5abc" is not read as 1.5, nor "nan"
// or "inf" as such. The text is parsed here rather than by the framework,
// whose parser overflows a signed integer on a very long exponent.
std::optional<double> finiteNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        auto text = value.toString().trim();
        if (text.startsWithChar ('+'))
            text = text.substring (1);
        const auto utf8 = text.toStdString();
        const auto* const end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars (utf8.data(), end, number);
        if (utf8.empty() || error != std::errc() || stop != end)
            return std::nullopt;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = static_cast<double> (value);
    }
    else
    {
        return std::nullopt;
    }

    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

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
} // namespace

std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return nullptr;

    numBytes = static_cast<size_t> (std::find (bytes, bytes + numBytes, '\0') - bytes);
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (numBytes == 0 || numBytes > static_cast<size_t> (std::numeric_limits<int>::max()) || ! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (numBytes)))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (numBytes));
    if (! hasOnlyPlainMarkup (text))
        return nullptr;
    return juce::parseXML (text);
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
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 2)
        return nullptr;

    const auto* text = static_cast<const char*> (bytes.getData());
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text))
    {
        // The framework's conversion from UTF-16 always gives a well-formed string.
        if (bytes.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
            return nullptr;
        return juce::parseXML (juce::String::createStringFromData (text, static_cast<int> (bytes.getSize())));
    }

    return parseOutsideXml (text, bytes.getSize());
}

juce::ValueTree withSafeParameterValues (juce::ValueTree incoming,
                                         const juce::AudioProcessorValueTreeState& current)
{
    static const juce::Identifier idProperty ("id");
    static const juce::Identifier valueProperty ("value");

    for (auto child : incoming)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = current.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto number = finiteNumber (child.getProperty (valueProperty));

        // What goes on is always a plain number, so the framework never
        // parses outside text itself.
        if (! number.has_value())
            child.setProperty (valueProperty, current.getRawParameterValue (id)->load(), nullptr);
        else
            child.setProperty (valueProperty, juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *number), nullptr);
    }

    return incoming;
}
} // namespace Service
