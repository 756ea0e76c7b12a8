#include "OutsideXml.h"

#include "OutsideLimits.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Service
{
namespace
{
using OutsideLimits::maxAttributesPerElement;
using OutsideLimits::maxBytes;
using OutsideLimits::maxDepth;
using OutsideLimits::maxNodes;

// Walks the markup once, front to back, the way the framework's parser
// will read it, and says whether the parser may see it: no deeper, wider or
// busier than OutsideLimits allows, and nothing on which the parser never
// returns. It runs in time linear in the text and never recurses, so the
// parser only ever gets documents it handles in a few milliseconds.
//
// It takes a strict subset of what the parser takes: the prolog holds
// white space, comments and processing instructions (the declaration is
// one); then one element, whose tags hold only ASCII names, white space and
// quoted attribute values, and whose content holds text, comments, CDATA
// sections, elements and closing tags. Refused besides: a document type or
// entity declaration (the parser never returns from expanding an entity
// that refers to another), any processing instruction after the first
// element (the parser loops forever on one inside an element that text
// follows), and an entity reference the parser would read across markup
// or a quote. The framework's own files never hold any of these.
class MarkupScan
{
public:
    explicit MarkupScan (std::string_view textToScan)
        : text (textToScan)
    {
    }

    bool accepts()
    {
        // The prolog.
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                if (! node() || ! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! node() || ! skipPast (2, "?>"))
                    return false;
            }
            else
            {
                break;
            }
        }

        int depth = 0;
        if (! openTag (depth))
            return false;

        while (depth > 0)
        {
            if (atEnd())
                return false;
            const auto c = text[position];
            if (c == '&')
            {
                if (! entity ('\0'))
                    return false;
                continue;
            }
            if (c != '<')
            {
                ++position;
                continue;
            }

            bool taken = true;
            if (startsWith ("<!--"))
                taken = node() && skipPast (4, "-->");
            else if (startsWith ("<![CDATA["))
                taken = node() && skipPast (9, "]]>");
            else if (startsWith ("</"))
                taken = skipPast (2, ">") && depth-- > 0; // the parser takes any closing tag as the open element's
            else if (startsWith ("<?") || startsWith ("<!"))
                taken = false;
            else
                taken = openTag (depth);
            if (! taken)
                return false;
        }

        // The parser stops after the root element and never reads on.
        return text.find ("<?", position) == std::string_view::npos;
    }

private:
    static bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

    // The parser's name characters, as far as ASCII goes. Beyond ASCII its
    // test depends on the locale, and where it ends a name early it carries
    // on reading the rest of the tag as text, where a processing
    // instruction then hangs it: so names are ASCII here, as ours are.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool atEnd() const { return position >= text.size(); }
    bool at (char c) const { return ! atEnd() && text[position] == c; }
    bool startsWith (std::string_view s) const { return text.compare (position, s.size(), s) == 0; }

    void skipSpace()
    {
        while (! atEnd() && isSpace (text[position]))
            ++position;
    }

    void skipName()
    {
        while (! atEnd() && isNameChar (text[position]))
            ++position;
    }

    // Steps over an opening of the given length and on past the terminator.
    bool skipPast (size_t opening, std::string_view terminator)
    {
        const auto end = text.find (terminator, position + opening);
        if (end == std::string_view::npos)
            return false;
        position = end + terminator.size();
        return true;
    }

    bool node() { return ++nodes <= maxNodes; }

    // An element's opening tag, at its "<"; the depth grows when the
    // element has content.
    bool openTag (int& depth)
    {
        if (! at ('<'))
            return false;
        ++position;
        if (atEnd() || ! isNameChar (text[position]) || ! node())
            return false;
        skipName();

        for (int attributes = 0;;)
        {
            skipSpace();
            if (startsWith ("/>"))
            {
                position += 2;
                return true;
            }
            if (at ('>'))
            {
                ++position;
                return ++depth <= maxDepth;
            }
            if (atEnd() || ! isNameChar (text[position]) || ++attributes > maxAttributesPerElement)
                return false;
            skipName();
            skipSpace();
            if (! at ('='))
                return false;
            ++position;
            skipSpace();
            if (! at ('"') && ! at ('\''))
                return false;
            const auto quote = text[position++];
            for (;;)
            {
                if (atEnd())
                    return false;
                if (text[position] == quote)
                    break;
                if (text[position] == '&')
                {
                    if (! entity (quote))
                        return false;
                }
                else
                {
                    ++position;
                }
            }
            ++position;
        }
    }

    // An entity reference, at its "&". The parser reads a character
    // reference digit by digit and anything else up to the next ";",
    // wherever that is; so a reference must end where the parser will end
    // it, before any markup or the quote of the value it is in.
    bool entity (char quote)
    {
        ++position;
        if (at ('#'))
        {
            ++position;
            const bool hex = at ('x') || at ('X');
            if (hex)
                ++position;
            const int maxDigits = hex ? 8 : 12; // as many as the parser reads
            int digits = 0;
            for (; ! atEnd() && digits <= maxDigits; ++digits, ++position)
            {
                const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (text[position]));
                if (digit < 0 || (! hex && digit > 9))
                    break;
            }
            if (digits == 0 || digits > maxDigits || ! at (';'))
                return false;
            ++position;
            return true;
        }

        for (; ! atEnd(); ++position)
        {
            const auto c = text[position];
            if (c == ';')
            {
                ++position;
                return true;
            }
            if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == quote)
                return false;
        }
        return false;
    }

    std::string_view text;
    size_t position = 0;
    int nodes = 0;
};

bool isWithinLimits (const juce::String& text)
{
    return MarkupScan ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }).accepts();
}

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
    // The terminator is looked for no further than the bound.
    numBytes = static_cast<size_t> (std::find (bytes, bytes + std::min (numBytes, maxBytes + 1), '\0') - bytes);
    if (numBytes > maxBytes)
        return std::nullopt;
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes), numBytes))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, static_cast<int> (numBytes));
}

// Decoded by hand: the framework's conversion passes a lone surrogate on
// into the string, where it is no character at all.
std::optional<juce::String> fromUtf16 (const unsigned char* bytes, size_t numBytes, bool bigEndian)
{
    const auto unitAt = [&] (size_t i)
    {
        return bigEndian ? static_cast<juce::uint32> ((bytes[i] << 8) | bytes[i + 1])
                         : static_cast<juce::uint32> (bytes[i] | (bytes[i + 1] << 8));
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (std::min (numBytes, maxBytes) / 2 + 1);
    size_t i = 0;
    for (; i + 1 < numBytes; i += 2)
    {
        auto unit = unitAt (i);
        if (unit == 0)
            break;
        if (i >= maxBytes)
            return std::nullopt;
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

    if (! text.has_value() || text->isEmpty() || ! isWithinLimits (*text))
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

bool isWindowsDeviceName (const juce::String& fileName)
{
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return true;
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && (juce::CharacterFunctions::isDigit (stem[3]) || stem[3] == 0xb9 || stem[3] == 0xb2 || stem[3] == 0xb3);
}

namespace
{
// Reads a file to its end through read (into, room), which gives the bytes
// read, 0 at the end or -1 on an error; never past the bound, since the file
// may grow while it is read. sizeHint is the size the file said it had.
template <typename Read>
std::optional<juce::MemoryBlock> readToEnd (size_t sizeHint, Read&& read)
{
    juce::MemoryBlock data (sizeHint + 1);
    size_t total = 0;
    for (;;)
    {
        if (total == data.getSize())
        {
            if (total > maxBytes)
                return std::nullopt;
            data.setSize (std::min (2 * total, maxBytes + 1));
        }
        const long long got = read (static_cast<char*> (data.getData()) + total, data.getSize() - total);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += static_cast<size_t> (got);
    }
    data.setSize (total);
    return data;
}

#if JUCE_WINDOWS

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file)
{
    if (isWindowsDeviceName (file.getFileName()))
        return std::nullopt;

    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::unique_ptr<void, decltype (&CloseHandle)> closer (handle, &CloseHandle);

    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER size {};
    if (GetFileType (handle) != FILE_TYPE_DISK || ! GetFileInformationByHandle (handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ! GetFileSizeEx (handle, &size) || size.QuadPart < 0 || static_cast<juce::uint64> (size.QuadPart) > maxBytes)
        return std::nullopt;

    return readToEnd (static_cast<size_t> (size.QuadPart), [handle] (char* into, size_t room) -> long long
                      {
                          DWORD got = 0;
                          if (! ReadFile (handle, into, static_cast<DWORD> (room), &got, nullptr))
                              return -1;
                          return got; });
}
#else
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file)
{
    // The type is checked before opening: opening a FIFO waits for a
    // writer, and opening a device may do anything. The open itself never
    // waits, and the file opened must be the one looked at.
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat named
    {
    };
    if (::stat (path, &named) != 0 || ! S_ISREG (named.st_mode) || static_cast<juce::uint64> (named.st_size) > maxBytes)
        return std::nullopt;

    int descriptor = -1;
    do
        descriptor = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::nullopt;
    const struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { descriptor };

    struct stat opened
    {
    };
    if (::fstat (descriptor, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return std::nullopt;

    return readToEnd (static_cast<size_t> (opened.st_size), [descriptor] (char* into, size_t room) -> long long
                      {
                          for (;;)
                          {
                              const auto got = ::read (descriptor, into, room);
                              if (got >= 0 || errno != EINTR)
                                  return got;
                          } });
}
#endif
} // namespace

std::optional<juce::MemoryBlock> readOutsideFile (const juce::File& file)
{
    if (file == juce::File())
        return std::nullopt;
    return readRegularFile (file);
}

std::unique_ptr<juce::XmlElement> xmlFromPresetFile (const juce::File& file)
{
    const auto bytes = readOutsideFile (file);
    if (! bytes.has_value())
        return nullptr;
    return parseOutsideXml (bytes->getData(), bytes->getSize());
}

} // namespace Service
