/*
 * Opens an audio file for rendering, but lets a JUCE reader see it only after its container has
 * been checked here. openAudioInput picks the checker from the first bytes. For WAV and AIFF the
 * checker returns where the samples lie, and JUCE is shown a freshly written header in front of
 * just those bytes; FLAC and Ogg files are walked block by block or page by page and then passed
 * on nearly unchanged. A refusal travels up as a string holding the reason, in a variant beside
 * the wanted result. The spliced stream shares a flag with the returned AudioInput, so a file read
 * that fails later, while rendering, can still be noticed.
 */
#include "AudioIntake.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
using juce::int64;
using juce::uint64;
using juce::uint8;

// What the checks accept. Real WAV and AIFF files carry a handful of chunks
// and FLAC files a few metadata blocks; a file of thousands of empty ones is
// only a way to make the walk take time.
constexpr int maxChunks = 4096;
// Sample rates from 1 Hz to just under 2^30 Hz, the most JUCE's AIFF reader
// represents; any real rate is far below.
constexpr int64 maxSampleRate = (int64 (1) << 30) - 1;
// JUCE's FLAC and Ogg Vorbis readers keep the length in 32 bits (about 27
// hours at 44.1 kHz).
constexpr uint64 maxCompressedFrames = 0xffffffffu;
// JUCE's AIFF reader takes the FORM size as a signed 32-bit number.
constexpr uint64 maxAiffSoundBytes = 0x7fffff00u;
// A Vorbis packet decodes to at most half of its block, and blocks are at
// most 8192 samples long.
constexpr int64 maxSamplesPerVorbisPacket = 4096;

// Marks a return as a refusal. The text is a clause such as "it holds no audio", and it converts
// to both the variants and the optionals returned here.
juce::String failure (const juce::String& why)
{
    return why;
}

// The bytes are joined one by one, so neither alignment nor the host's byte order matters: 0x44
// 0xAC gives 0xAC44, which is 44100.
unsigned le16 (const uint8* p)
{
    return unsigned (p[0]) | unsigned (p[1]) << 8;
}
// Returns 64 bits so that sums with sizes from the file cannot wrap at 32 bits.
uint64 le32 (const uint8* p)
{
    return uint64 (le16 (p)) | uint64 (le16 (p + 2)) << 16;
}
uint64 le64 (const uint8* p)
{
    return le32 (p) | le32 (p + 4) << 32;
}
unsigned be16 (const uint8* p)
{
    return unsigned (p[0]) << 8 | unsigned (p[1]);
}
// Used by the FLAC code alone, which may be compiled out; the attribute keeps such a build free of
// a warning.
[[maybe_unused]] uint64 be24 (const uint8* p)
{
    return uint64 (p[0]) << 16 | uint64 (be16 (p + 1));
}
uint64 be32 (const uint8* p)
{
    return uint64 (be16 (p)) << 16 | uint64 (be16 (p + 2));
}
uint64 be64 (const uint8* p)
{
    return be32 (p) << 32 | be32 (p + 4);
}

// Chunk names have no terminating zero, so exactly four bytes are copied before they are treated
// as a string.
juce::String chunkName (const uint8* p)
{
    return juce::String (juce::CharPointer_ASCII (std::string (reinterpret_cast<const char*> (p), 4).c_str())).quoted();
}

juce::String at (int64 offset)
{
    return " at byte " + juce::String (offset);
}

// The file's bytes at given offsets; a read that would pass the end fails.
class FileBytes
{
public:
    // A file that did not open gets length 0, so read refuses any request for bytes. stream has to
    // be declared before length, which is computed from it.
    explicit FileBytes (const juce::File& file)
        : stream (file), length (stream.openedOk() ? stream.getTotalLength() : 0) {}

    bool opened() { return stream.openedOk(); }
    int64 size() const { return length; }

    bool read (int64 offset, void* dest, int64 count)
    {
        // The room left is found by subtraction, since offset + count could overflow for values
        // taken from a file. An offset past the end makes the difference negative and is refused
        // as well.
        if (offset < 0 || count < 0 || count > length - offset || ! stream.setPosition (offset))
            return false;
        // The count must fit an int. The largest request in this code is one Ogg page, at most 27
        // + 255 + 255 * 255 = 65307 bytes.
        return stream.read (dest, static_cast<int> (count)) == static_cast<int> (count);
    }

private:
    juce::FileInputStream stream;
    int64 length;
};

// Bytes in memory and ranges of the file, read as one stream: the header a
// reader is shown in front of the file's own samples, or the file with a
// few bytes replaced.
class SplicedStream : public juce::InputStream
{
public:
    struct Piece
    {
        juce::MemoryBlock bytes; // used when fileOffset < 0
        int64 fileOffset = -1;
        int64 length = 0;
    };

    // Opens the file a second time for itself, because the stream lives on inside the reader after
    // the FileBytes used for checking is gone.
    SplicedStream (const juce::File& f, std::vector<Piece> p, std::shared_ptr<bool> flag)
        : file (f), pieces (std::move (p)), shortRead (std::move (flag))
    {
        for (auto& piece : pieces)
        {
            // For a piece in memory the length is taken from its bytes, so memoryPiece need not
            // set it.
            if (piece.fileOffset < 0)
                piece.length = static_cast<int64> (piece.bytes.getSize());
            total += piece.length;
        }
    }

    int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    int64 getPosition() override { return position; }

    bool setPosition (int64 newPosition) override
    {
        // A position outside the stream is clamped, so seeking past the end succeeds and leaves
        // the stream exhausted.
        position = juce::jlimit<int64> (0, total, newPosition);
        return true;
    }

    // Goes through the pieces once and copies the part of each that the request covers. With a
    // 44-byte header in front, a read of 100 bytes at position 40 takes 4 bytes from memory and 96
    // from the file. Advancing position inside the loop is what makes the next piece match.
    int read (void* dest, int wanted) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;
        int64 start = 0;
        for (auto& piece : pieces)
        {
            const int64 end = start + piece.length;
            if (done < wanted && position >= start && position < end)
            {
                const int count = static_cast<int> (std::min<int64> (wanted - done, end - position));
                const int64 inPiece = position - start;
                if (piece.fileOffset < 0)
                    std::memcpy (out + done, static_cast<const char*> (piece.bytes.getData()) + inPiece, static_cast<size_t> (count));
                else if (! file.setPosition (piece.fileOffset + inPiece) || file.read (out + done, count) != count)
                {
                    *shortRead = true;
                    // Both this and the normal end of the stream return fewer bytes than wanted;
                    // the flag is what tells a failed file read from the end.
                    return done;
                }
                done += count;
                position += count;
            }
            start = end;
        }
        return done;
    }

private:
    juce::FileInputStream file;
    std::vector<Piece> pieces;
    // Shared because the stream belongs to the reader, while whoever holds the AudioInput needs to
    // look at the flag.
    std::shared_ptr<bool> shortRead;
    int64 total = 0, position = 0;
};

SplicedStream::Piece memoryPiece (const juce::MemoryBlock& bytes)
{
    SplicedStream::Piece piece;
    piece.bytes = bytes;
    return piece;
}

SplicedStream::Piece filePiece (int64 offset, int64 length)
{
    SplicedStream::Piece piece;
    piece.fileOffset = offset;
    piece.length = length;
    return piece;
}

// Uncompressed samples as both WAV and AIFF describe them, and the one rule
// for what JUCE's readers decode correctly.
struct PcmFormat
{
    bool isFloat = false;
    bool littleEndian = true;
    int channels = 0;
    int64 rate = 0;
    int bits = 0;

    // Call this after unsupported() has accepted the format: then the result lies between 1 and 8,
    // so it can be divided by, and the product cannot overflow. Stereo at 24 bits gives 2 * 24 / 8
    // = 6.
    int bytesPerFrame() const { return channels * bits / 8; }
};

// An empty optional means that the format is accepted.
std::optional<juce::String> unsupported (const PcmFormat& f)
{
    if (f.channels < 1)
        return failure ("it has no channels");
    // Told here, as the file says it, before a reader that keeps the count
    // in 16 bits can make a negative number of it.
    if (f.channels > 2)
        return failure ("it has " + juce::String (f.channels) + " channels; only mono and stereo files can be rendered");
    if (f.rate < 1 || f.rate > maxSampleRate)
        return failure ("its sample rate of " + juce::String (f.rate) + " Hz is not one it can be read at");
    if (f.isFloat ? f.bits != 32 : (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32))
        return failure (juce::String (f.bits) + "-bit " + (f.isFloat ? "float" : "integer") + " samples are not supported (8, 16, 24 or 32-bit integer, or 32-bit float)");
    return std::nullopt;
}

// Where a container's sample bytes are, once its walk has checked it.
struct SampleData
{
    PcmFormat format;
    int64 offset = 0, length = 0;
};

std::optional<juce::String> badSampleData (const SampleData& data)
{
    if (data.length == 0)
        return failure ("it holds no audio");
    // Stereo 16-bit frames take 4 bytes, so 1002 bytes of data would end in the middle of one. The
    // format has passed unsupported() by now, which rules out a division by zero.
    if (data.length % data.format.bytesPerFrame() != 0)
        return failure ("its sample data ends inside a frame");
    return std::nullopt;
}

// One chunk of a RIFF or AIFF walk: its header is in the file, and its
// body and pad byte lie inside the container.
struct Chunk
{
    uint8 header[8] {};
    // start is where the header begins, for messages; body is 8 bytes further on. size counts the
    // body without its pad byte.
    int64 start = 0, body = 0;
    uint64 size = 0;
};

// Steps from chunk to chunk of a container ending at containerEnd; every
// size is held against the bytes there are.
class ChunkWalk
{
public:
    // Keeps a reference to the FileBytes, which has to outlive the walk. Callers check the
    // container size against the file first, so end does not pass the file's end.
    ChunkWalk (FileBytes& b, int64 first, int64 end, bool bigEndian)
        : bytes (b), position (first), containerEnd (end), sizesBigEndian (bigEndian) {}

    bool more() const { return position < containerEnd; }

    // The next chunk, or why the container is broken there. An RF64 data
    // chunk's size is given by its ds64 chunk (sizeOverride).
    std::variant<Chunk, juce::String> next (const std::function<uint64 (const Chunk&)>& sizeOverride = nullptr)
    {
        // Without a limit, a large file of empty 8-byte chunks would keep the walk busy for a very
        // long time.
        if (++count > maxChunks)
            return failure ("it has more than " + juce::String (maxChunks) + " chunks");
        Chunk c;
        c.start = position;
        c.body = position + 8;
        if (containerEnd - position < 8 || ! bytes.read (position, c.header, 8))
            return failure ("it ends inside a chunk header" + at (position));
        c.size = sizesBigEndian ? be32 (c.header + 4) : le32 (c.header + 4);
        if (sizeOverride)
            c.size = sizeOverride (c);
        // Compared as unsigned before the size is cast to a signed number below, so a huge 64-bit
        // size cannot turn negative and move the walk backwards. In the message it is capped for
        // the same reason.
        if (c.size > static_cast<uint64> (containerEnd - c.body))
            return failure ("its " + chunkName (c.header) + " chunk" + at (c.start) + " claims " + juce::String (static_cast<juce::int64> (std::min<uint64> (c.size, 0x7fffffffffffffffu))) + " bytes, more than the file holds");
        // Chunks start at even offsets, so an odd size is followed by one pad byte. A chunk at
        // byte 12 with size 5 has its body at 20 and ends at 25, and the next chunk starts at 26.
        position = c.body + static_cast<int64> (c.size);
        if ((c.size & 1) != 0)
        {
            // A container size that leaves out the last pad byte is a common
            // slip; the byte itself must still be there.
            if (position < containerEnd || (position == containerEnd && position < bytes.size()))
                ++position;
            else
                return failure ("its odd-sized " + chunkName (c.header) + " chunk" + at (c.start) + " lacks its pad byte");
        }
        return c;
    }

private:
    FileBytes& bytes;
    int64 position, containerEnd;
    bool sizesBigEndian;
    int count = 0;
};

bool isChunk (const Chunk& c, const char* name)
{
    return std::memcmp (c.header, name, 4) == 0;
}

// Walks the container to its end, beyond the data chunk too, so a broken chunk behind the samples
// is also refused. Chunks other than fmt and data are checked for size and skipped.
std::variant<SampleData, juce::String> checkWav (FileBytes& bytes, const uint8* head)
{
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    int64 first = 12;
    uint64 containerSize = le32 (head + 4);
    uint64 rf64DataSize = 0;

    if (rf64)
    {
        // RF64 keeps its real sizes in a ds64 chunk that comes first.
        uint8 ds64[36];
        // The 36 bytes are the chunk's name and size, then the 64-bit container size, data size
        // and sample count, and a 32-bit table length: 8 + 28.
        if (! bytes.read (12, ds64, sizeof (ds64)) || std::memcmp (ds64, "ds64", 4) != 0 || le32 (ds64 + 4) < 28)
            return failure ("its RF64 header has no ds64 chunk");
        containerSize = le64 (ds64 + 8);
        rf64DataSize = le64 (ds64 + 16);
        const uint64 ds64Size = le32 (ds64 + 4);
        if (ds64Size > static_cast<uint64> (bytes.size()))
            return failure ("its ds64 chunk claims more bytes than the file holds");
        // The ds64 body starts at 12 + 8 = 20, so with the usual size of 28 the walk begins at
        // byte 48. The size was held against the file's first, which keeps the sum in range.
        first = 20 + static_cast<int64> (ds64Size + (ds64Size & 1));
    }

    // The size excludes the first 8 bytes of the file. The subtraction cannot go below zero, as
    // the 12 bytes of head have already been read.
    if (containerSize > static_cast<uint64> (bytes.size() - 8))
        return failure ("its " + juce::String (rf64 ? "RF64" : "RIFF") + " header claims " + juce::String (static_cast<juce::int64> (std::min<uint64> (containerSize, 0x7fffffffffffffffu))) + " bytes, more than the file's " + juce::String (bytes.size() - 8));

    // The walk ends where the container says it does, so bytes behind it in the file are ignored.
    ChunkWalk walk (bytes, first, 8 + static_cast<int64> (containerSize), false);
    std::optional<PcmFormat> format;
    std::optional<SampleData> data;
    // In RF64, 0xffffffff in the data chunk's header stands for the 64-bit size kept in ds64.
    // Other chunks keep their own 32-bit size.
    const auto rf64Sizes = [&] (const Chunk& c)
    {
        const uint64 size = le32 (c.header + 4);
        return rf64 && isChunk (c, "data") && size == 0xffffffffu ? rf64DataSize : size;
    };

    while (walk.more())
    {
        auto next = walk.next (rf64Sizes);
        if (auto* why = std::get_if<juce::String> (&next))
            return *why;
        const auto& chunk = std::get<Chunk> (next);

        if (isChunk (chunk, "fmt "))
        {
            if (format)
                return failure ("it has more than one fmt chunk");
            if (data)
                return failure ("its data chunk comes before the fmt chunk");
            uint8 f[40] {};
            // Reads at most 40 bytes of the chunk. A shorter chunk, such as the plain one of 16
            // bytes, leaves the rest of f zero.
            if (chunk.size < 16 || ! bytes.read (chunk.body, f, static_cast<int64> (std::min<uint64> (chunk.size, sizeof (f)))))
                return failure ("its fmt chunk is too short");

            PcmFormat pcm;
            const unsigned tag = le16 (f);
            pcm.channels = static_cast<int> (le16 (f + 2));
            pcm.rate = static_cast<int64> (le32 (f + 4));
            pcm.bits = static_cast<int> (le16 (f + 14));
            if (tag == 0xfffe)
            {
                // WAVE_FORMAT_EXTENSIBLE: the sample format is a GUID of
                // which only the first field differs (1 PCM, 3 float).
                static constexpr uint8 guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                // Read before the size check below; with a short chunk it sees the zeros that f
                // was filled with.
                const uint64 subFormat = le32 (f + 24);
                if (chunk.size < 40)
                    return failure ("its extensible fmt chunk is too short");
                if (std::memcmp (f + 28, guidTail, sizeof (guidTail)) != 0 || (subFormat != 1 && subFormat != 3))
                    return failure ("its sample format (an extensible sub-format) is not PCM or float");
                // Fewer valid bits than the container has are accepted: 20 valid bits in 24 are
                // read as 24-bit samples.
                if (static_cast<int> (le16 (f + 18)) > pcm.bits)
                    return failure ("it claims more valid bits than its samples hold");
                pcm.isFloat = subFormat == 3;
            }
            else if (tag == 1 || tag == 3)
                pcm.isFloat = tag == 3;
            else
                return failure ("its sample format (WAV format tag " + juce::String::toHexString (static_cast<int> (tag)) + ") is not PCM or float");

            // This has to come before bytesPerFrame below, which needs a checked format.
            if (auto why = unsupported (pcm))
                return *why;
            // The stated block size must agree with the computed one: 6 bytes for stereo at 24
            // bits.
            if (static_cast<int> (le16 (f + 12)) != pcm.bytesPerFrame())
                return failure ("its block size of " + juce::String (le16 (f + 12)) + " bytes does not fit " + juce::String (pcm.channels) + " channels of " + juce::String (pcm.bits) + " bits");
            format = pcm;
        }
        else if (isChunk (chunk, "data"))
        {
            if (! format)
                return failure ("its data chunk comes before the fmt chunk");
            if (data)
                return failure ("it has more than one data chunk");
            // The format is copied in here, which is why the fmt chunk has to come before the data
            // chunk.
            data = SampleData { *format, chunk.body, static_cast<int64> (chunk.size) };
        }
    }

    if (! format)
        return failure ("it has no fmt chunk");
    if (! data)
        return failure ("it has no data chunk");
    if (auto why = badSampleData (*data))
        return *why;
    return *data;
}

// The smallest WAV header JUCE's reader takes, in front of the samples.
juce::MemoryBlock canonicalWavHeader (const SampleData& data)
{
    const auto& f = data.format;
    const uint64 n = static_cast<uint64> (data.length);
    // 36 is "WAVE" (4), the fmt chunk (24) and the data header (8). The sum passes 32 bits from
    // 4294967259 data bytes on: 36 + 4294967259 + 1 pad byte is 2^32. From there the header is
    // written as RF64.
    const bool big = 36 + n + (n & 1) > 0xffffffffu;
    juce::MemoryOutputStream h;
    const auto tag = [&] (const char* name)
    { h.write (name, 4); };
    tag (big ? "RF64" : "RIFF");
    h.writeInt (big ? -1 : static_cast<int> (36 + n + (n & 1)));
    tag ("WAVE");
    if (big)
    {
        tag ("ds64");
        h.writeInt (28);
        // The container size as in a plain header, plus the 36 bytes of the ds64 chunk itself. The
        // zeros after the data size are the sample count and an empty table.
        h.writeInt64 (static_cast<int64> (4 + 36 + 24 + 8 + n + (n & 1)));
        h.writeInt64 (static_cast<int64> (n));
        h.writeInt64 (0);
        h.writeInt (0);
    }
    tag ("fmt ");
    h.writeInt (16);
    // An extensible source format ends up as plain 1 or 3 here, so JUCE does not meet the GUID
    // form.
    h.writeShort (f.isFloat ? 3 : 1);
    h.writeShort (static_cast<short> (f.channels));
    h.writeInt (static_cast<int> (f.rate));
    h.writeInt (static_cast<int> (f.rate * f.bytesPerFrame()));
    h.writeShort (static_cast<short> (f.bytesPerFrame()));
    h.writeShort (static_cast<short> (f.bits));
    tag ("data");
    h.writeInt (big ? -1 : static_cast<int> (n));
    return h.getMemoryBlock();
}

// AIFF keeps its sample rate as an 80-bit extended float; only whole rates
// in Hz are taken.
std::optional<int64> extendedRate (const uint8* p)
{
    // The value is the mantissa times 2^(exponent - 16383 - 63). For 44100 the exponent is 16398
    // and the mantissa 0xAC44 followed by 48 zero bits, so shift is 48 and the result 0xAC44.
    const unsigned exponent = be16 (p);
    const uint64 mantissa = be64 (p + 2);
    if ((exponent & 0x8000) != 0 || mantissa == 0)
        return std::nullopt;
    const int shift = 16383 + 63 - static_cast<int> (exponent);
    // Bits that would be shifted out are a fraction of a hertz, so 22050.5 is refused. The range
    // check comes first, because shifting a 64-bit number by 64 or more is undefined. The exponent
    // of infinity and NaN makes shift negative and is refused here too.
    if (shift < 0 || shift > 63 || (shift > 0 && (mantissa & ((uint64 (1) << shift) - 1)) != 0))
        return std::nullopt;
    const uint64 rate = mantissa >> shift;
    return rate > static_cast<uint64> (maxSampleRate) ? std::nullopt : std::optional<int64> (static_cast<int64> (rate));
}

std::variant<SampleData, juce::String> checkAiff (FileBytes& bytes, const uint8* head)
{
    const bool aifc = std::memcmp (head + 8, "AIFC", 4) == 0;
    const uint64 containerSize = be32 (head + 4);
    if (containerSize > static_cast<uint64> (bytes.size() - 8))
        return failure ("its FORM header claims " + juce::String (static_cast<juce::int64> (containerSize)) + " bytes, more than the file's " + juce::String (bytes.size() - 8));

    ChunkWalk walk (bytes, 12, 8 + static_cast<int64> (containerSize), true);
    std::optional<PcmFormat> format;
    uint64 frames = 0;
    // The chunk is kept and examined after the walk, because SSND may come before COMM and its
    // size can be judged only with the format known.
    std::optional<Chunk> sound;

    while (walk.more())
    {
        auto next = walk.next();
        if (auto* why = std::get_if<juce::String> (&next))
            return *why;
        const auto& chunk = std::get<Chunk> (next);

        if (isChunk (chunk, "COMM"))
        {
            if (format)
                return failure ("it has more than one COMM chunk");
            uint8 c[22] {};
            // Plain AIFF needs 18 bytes here; AIFF-C adds the four-letter compression type at byte
            // 18.
            if (chunk.size < (aifc ? 22u : 18u) || ! bytes.read (chunk.body, c, aifc ? 22 : 18))
                return failure ("its COMM chunk is too short");
            PcmFormat pcm;
            pcm.littleEndian = false;
            pcm.channels = static_cast<int> (be16 (c));
            frames = be32 (c + 2);
            pcm.bits = static_cast<int> (be16 (c + 6));
            const auto rate = extendedRate (c + 8);
            if (! rate)
                return failure ("its sample rate is not a whole number of Hz from 1 to " + juce::String (maxSampleRate));
            pcm.rate = *rate;
            if (aifc)
            {
                // The types accepted are uncompressed and differ in layout: sowt is little-endian
                // integer, fl32 and FL32 are big-endian float, NONE and twos big-endian integer.
                const auto* type = c + 18;
                if (std::memcmp (type, "sowt", 4) == 0)
                    pcm.littleEndian = true;
                else if (std::memcmp (type, "fl32", 4) == 0 || std::memcmp (type, "FL32", 4) == 0)
                    pcm.isFloat = true;
                else if (std::memcmp (type, "NONE", 4) != 0 && std::memcmp (type, "twos", 4) != 0)
                    return failure ("its AIFF-C compression " + chunkName (type) + " is not supported");
            }
            if (auto why = unsupported (pcm))
                return *why;
            format = pcm;
        }
        else if (isChunk (chunk, "SSND"))
        {
            if (sound)
                return failure ("it has more than one SSND chunk");
            sound = chunk;
        }
    }

    if (! format)
        return failure ("it has no COMM chunk");
    if (! sound)
        return failure ("it has no SSND chunk");

    uint8 s[8];
    // The SSND body opens with two 32-bit numbers, an offset and a block size; only the offset is
    // used. It says how many further bytes to skip before the first sample.
    if (sound->size < 8 || ! bytes.read (sound->body, s, 8))
        return failure ("its SSND chunk is too short");
    const uint64 offset = be32 (s);
    if (offset > sound->size - 8)
        return failure ("its SSND chunk's offset lies beyond its end");
    const uint64 held = sound->size - 8 - offset;
    // Computed in 64 bits: a 32-bit frame count times at most 8 bytes per frame does not overflow.
    // Mono 8-bit sound of 1001 frames claims 1001 bytes, and held may then be 1001 or 1002.
    const uint64 claimed = frames * static_cast<uint64> (format->bytesPerFrame());
    // Some writers (JUCE's among them) count an odd sound's pad byte in the
    // SSND size.
    if (claimed != held && ! ((claimed & 1) != 0 && held == claimed + 1))
        return failure ("its COMM chunk claims " + juce::String (static_cast<juce::int64> (frames)) + " frames, but its SSND chunk holds " + juce::String (static_cast<juce::int64> (held)) + " bytes of samples");
    if (held > maxAiffSoundBytes)
        return failure ("its sample data is larger than 2 GB");

    // The length is the claimed one, not held, so a pad byte counted in the SSND size is not
    // played as a sample.
    SampleData data { *format, sound->body + 8 + static_cast<int64> (offset), static_cast<int64> (claimed) };
    if (auto why = badSampleData (data))
        return *why;
    return data;
}

// An AIFF-C header with only COMM and SSND, which JUCE's reader takes.
juce::MemoryBlock canonicalAiffHeader (const SampleData& data)
{
    // AIFF-C is written even for a plain AIFF source, since the compression type is what can
    // express little-endian and float samples.
    const auto& f = data.format;
    const auto n = static_cast<uint64> (data.length);
    juce::MemoryOutputStream h;
    const auto tag = [&] (const char* name)
    { h.write (name, 4); };
    tag ("FORM");
    // 4 for "AIFC", 30 for COMM (8 + 22) and 16 for the SSND header with its two numbers.
    // checkAiff limits the sound to 0x7fffff00 bytes, so the sum still fits a signed 32-bit
    // number.
    h.writeIntBigEndian (static_cast<int> (4 + 30 + 16 + n + (n & 1)));
    tag ("AIFC");
    tag ("COMM");
    h.writeIntBigEndian (22);
    h.writeShortBigEndian (static_cast<short> (f.channels));
    h.writeIntBigEndian (static_cast<int> (n / static_cast<uint64> (f.bytesPerFrame())));
    h.writeShortBigEndian (static_cast<short> (f.bits));
    // The rate as an 80-bit extended float: a normalised mantissa.
    int exponent = 16383 + 63;
    // Shifts the rate until its top bit is set and lowers the exponent once per step; 48000 takes
    // 48 steps and ends at 16398. The rate must be at least 1, which unsupported() has made
    // certain, because a zero would keep the loop going forever.
    auto mantissa = static_cast<uint64> (f.rate);
    while ((mantissa & (uint64 (1) << 63)) == 0)
        mantissa <<= 1, --exponent;
    h.writeShortBigEndian (static_cast<short> (exponent));
    h.writeInt64BigEndian (static_cast<int64> (mantissa));
    tag (f.isFloat ? "fl32" : f.littleEndian ? "sowt"
                                             : "NONE");
    tag ("SSND");
    h.writeIntBigEndian (static_cast<int> (8 + n));
    h.writeIntBigEndian (0);
    h.writeIntBigEndian (0);
    return h.getMemoryBlock();
}

std::variant<AudioInput, juce::String> openUncompressed (const juce::File& file, const SampleData& data, bool wav)
{
    AudioInput input;
    std::vector<SplicedStream::Piece> pieces;
    pieces.push_back (memoryPiece (wav ? canonicalWavHeader (data) : canonicalAiffHeader (data)));
    // Just the range of samples is added, so other chunks of the file do not reach JUCE's reader.
    pieces.push_back (filePiece (data.offset, data.length));
    // Made with a bare new because createReaderFor takes it over; the argument true has it deleted
    // if no reader can be made.
    auto* stream = new SplicedStream (file, std::move (pieces), input.shortRead);
    if (wav)
        input.reader.reset (juce::WavAudioFormat().createReaderFor (stream, true));
    else
        input.reader.reset (juce::AiffAudioFormat().createReaderFor (stream, true));
    if (input.reader == nullptr)
        return failure ("its samples cannot be decoded");
    return input;
}

#if JUCE_USE_FLAC
std::variant<AudioInput, juce::String> openFlac (FileBytes& bytes, const juce::File& file)
{
    // "fLaC", then STREAMINFO: a 4-byte block header and 34 bytes.
    uint8 h[42];
    if (! bytes.read (0, h, sizeof (h)))
        return failure ("it ends inside its FLAC header");
    // The low seven bits are the block type, 0 for STREAMINFO; the top bit marks the last metadata
    // block.
    if ((h[4] & 0x7f) != 0 || be24 (h + 5) != 34)
        return failure ("its first FLAC metadata block is not a STREAMINFO block");
    const uint8* info = h + 8;
    // The rate is 20 bits wide, so three bytes are read and the low four bits dropped: 0x0AC44
    // with any last digit gives 44100.
    const int64 rate = static_cast<int64> (be24 (info + 10) >> 4);
    // The frame count has 36 bits: the low half of byte 13 and the four bytes after it. Zero means
    // that the encoder did not state a length.
    const uint64 claimed = uint64 (info[13] & 0x0f) << 32 | be32 (info + 14);
    if (rate < 1 || rate > maxSampleRate)
        return failure ("its sample rate of " + juce::String (rate) + " Hz is not one it can be read at");
    if (claimed > maxCompressedFrames)
        return failure ("it claims " + juce::String (static_cast<juce::int64> (claimed)) + " frames, more than " + juce::String (static_cast<juce::int64> (maxCompressedFrames)) + " cannot be read");

    // The other metadata blocks, each held against the file's size.
    int64 position = 42;
    int blocks = 1;
    // Goes on until a block carries the last-block bit. If none does, the read or the limit on
    // blocks ends the loop with a refusal.
    for (bool last = (h[4] & 0x80) != 0; ! last;)
    {
        uint8 block[4];
        if (++blocks > maxChunks)
            return failure ("it has more than " + juce::String (maxChunks) + " metadata blocks");
        if (! bytes.read (position, block, 4))
            return failure ("it ends inside its FLAC metadata" + at (position));
        const uint64 length = be24 (block + 1);
        if ((block[0] & 0x7f) == 0 || (block[0] & 0x7f) == 127)
            return failure ("it has a second STREAMINFO or an invalid metadata block" + at (position));
        // The difference cannot be negative, as the 4-byte block header at position has just been
        // read.
        if (length > static_cast<uint64> (bytes.size() - position - 4))
            return failure ("its metadata block" + at (position) + " claims " + juce::String (static_cast<juce::int64> (length)) + " bytes, more than the file holds");
        last = (block[0] & 0x80) != 0;
        position += 4 + static_cast<int64> (length);
    }
    if (position >= bytes.size())
        return failure ("it holds no audio");

    // JUCE's reader counts the frames by decoding the whole file when
    // STREAMINFO gives no length; shown a copy whose length field is
    // cleared, it tells how many frames the file really holds.
    AudioInput input;
    std::vector<SplicedStream::Piece> pieces;
    // Bytes 0 to 20 come from the file, bytes 21 to 25 from memory and the rest from the file
    // again. Byte 21 keeps its high half, which belongs to the sample size, and loses the four
    // length bits.
    pieces.push_back (filePiece (0, 21));
    juce::MemoryOutputStream cleared;
    cleared.writeByte (static_cast<char> (h[21] & 0xf0));
    cleared.writeInt (0);
    pieces.push_back (memoryPiece (cleared.getMemoryBlock()));
    pieces.push_back (filePiece (26, bytes.size() - 26));
    input.reader.reset (juce::FlacAudioFormat().createReaderFor (new SplicedStream (file, std::move (pieces), input.shortRead), true));
    if (input.reader == nullptr)
        return failure ("its FLAC stream cannot be decoded");

    const auto decoded = static_cast<uint64> (input.reader->lengthInSamples);
    // Here the length found by decoding meets the one in the file's own header. A header that
    // states none passes, and then the two checks below decide.
    if (claimed != 0 && decoded != claimed)
        return failure ("it decodes to " + juce::String (static_cast<juce::int64> (decoded)) + " of the " + juce::String (static_cast<juce::int64> (claimed)) + " frames its header claims (cut short or damaged)");
    if (decoded == 0)
        return failure ("it holds no audio");
    if (decoded > maxCompressedFrames)
        return failure ("it holds more than " + juce::String (static_cast<juce::int64> (maxCompressedFrames)) + " frames");
    return input;
}
#endif

#if JUCE_USE_OGGVORBIS
// Ogg's checksum starts from zero, takes the highest bit first and does not invert the result, so
// the common CRC-32 function of zlib gives other values and cannot stand in for it.
uint32_t oggCrc (const uint8* data, size_t size)
{
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

// Walks every page: the file must be one logical Vorbis stream of whole,
// intact pages in sequence, and each page's granule position (the sample
// count at its end, which JUCE's reader takes the length from) may grow
// only by what the packets ending on it can decode to.
std::variant<AudioInput, juce::String> openOgg (FileBytes& bytes, const juce::File& file)
{
    std::vector<uint8> page;
    int64 position = 0;
    uint64 serial = 0, sequence = 0;
    int headerPackets = 3; // identification, comment, setup
    bool packetOpen = false, ended = false;
    std::optional<int64> firstGranule, lastGranule;
    int64 firstPageMost = 0;

    while (position < bytes.size())
    {
        const auto where = at (position);
        uint8 head[27 + 255];
        if (ended)
            return failure ("it goes on after its last Ogg page" + where);
        // Byte 4 is the version of the page format, which has to be 0.
        if (! bytes.read (position, head, 27) || std::memcmp (head, "OggS", 4) != 0 || head[4] != 0)
            return failure ("it holds bytes that are not an Ogg page" + where);
        const int segments = head[26];
        if (! bytes.read (position + 27, head + 27, segments))
            return failure ("it is cut short inside an Ogg page" + where);
        int64 bodySize = 0;
        int packetsEnded = 0;
        // Each segment byte gives a length, and a value below 255 ends a packet. The values 255,
        // 255, 10 are one packet of 520 bytes; a page whose last value is 255 leaves its packet
        // open for the next page.
        for (int i = 0; i < segments; ++i)
        {
            bodySize += head[27 + i];
            packetsEnded += head[27 + i] < 255 ? 1 : 0;
        }
        const int64 pageSize = 27 + segments + bodySize;
        page.resize (static_cast<size_t> (pageSize));
        if (! bytes.read (position, page.data(), pageSize))
            return failure ("it is cut short inside an Ogg page" + where);
        // The checksum was made with its own field set to zero, so the stored value is taken out
        // first and the field then cleared in this copy of the page.
        const uint32_t storedCrc = static_cast<uint32_t> (le32 (page.data() + 22));
        std::memset (page.data() + 22, 0, 4);
        if (oggCrc (page.data(), page.size()) != storedCrc)
            return failure ("its Ogg page" + where + " is damaged (checksum mismatch)");

        const int flags = head[5];
        const bool first = position == 0;
        // Flag 2 marks the first page of a stream. It must be on the page at byte 0 and on no
        // other, otherwise a second stream begins in the file.
        if (first != ((flags & 2) != 0))
            return failure ("it holds more than one Ogg stream (chained or multiplexed)");
        // The first page sets the serial number and may carry any sequence number; each later page
        // must repeat the serial and count up by one.
        if (first)
            serial = le32 (head + 14);
        else if (le32 (head + 14) != serial || le32 (head + 18) != sequence + 1)
            return failure (le32 (head + 14) != serial ? "it holds more than one Ogg stream (chained or multiplexed)" : "an Ogg page is missing before byte " + juce::String (position));
        sequence = le32 (head + 18);
        // Flag 1 says that the page continues a packet, which must match how the previous page
        // ended. This check needs the old packetOpen, so it stands before the line that updates
        // it.
        if (((flags & 1) != 0) != packetOpen)
            return failure ("its Ogg page" + where + " breaks a packet across pages");
        packetOpen = segments > 0 && head[27 + segments - 1] == 255;
        ended = (flags & 4) != 0;

        // Takes the header packets off the page's count first. If the second page ends both the
        // comment and the setup packet, headersHere is 2, no audio packets are left and its
        // granule position is not examined.
        const int headersHere = std::min (headerPackets, packetsEnded);
        headerPackets -= headersHere;
        const int audioPackets = packetsEnded - headersHere;
        if (audioPackets > 0)
        {
            const auto granule = static_cast<int64> (le64 (head + 6));
            // Ten packets ending on a page allow it to move the position on by at most 40960
            // samples.
            const int64 most = audioPackets * maxSamplesPerVorbisPacket;
            if (granule < 0)
                return failure ("its Ogg page" + where + " has no granule position");
            // The first audio page may start at any position, as in a piece cut from a longer
            // stream. What its packets can hold is remembered for the length check after the loop.
            if (! firstGranule)
                firstGranule = granule, firstPageMost = most;
            else if (granule < *lastGranule || granule - *lastGranule > most)
                return failure ("its Ogg page" + where + " claims a granule position its packets cannot reach");
            lastGranule = granule;
        }
        position += pageSize;
    }

    if (! ended)
        return failure ("it is cut short: its last Ogg page does not end the stream");
    if (! firstGranule)
        return failure ("it holds no audio");
    // At most what libvorbisfile reports as the length: the last granule
    // less the samples before the first page's packets.
    const int64 span = *lastGranule - *firstGranule + firstPageMost;
    // Granule positions were held to be non-negative and not falling, so span is positive and the
    // cast keeps its value. First and last positions of 30000 and 100000 with ten packets on the
    // first page give 110960.
    if (static_cast<uint64> (span) > maxCompressedFrames)
        return failure ("it holds more than " + juce::String (static_cast<juce::int64> (maxCompressedFrames)) + " frames");

    AudioInput input;
    std::vector<SplicedStream::Piece> pieces;
    // The file goes through unchanged as a single piece; the spliced stream is used here for its
    // shortRead flag.
    pieces.push_back (filePiece (0, bytes.size()));
    input.reader.reset (juce::OggVorbisAudioFormat().createReaderFor (new SplicedStream (file, std::move (pieces), input.shortRead), true));
    if (input.reader == nullptr)
        return failure ("its Ogg stream is not Vorbis audio that can be decoded");
    if (input.reader->lengthInSamples <= 0)
        return failure ("it holds no audio");
    return input;
}
#endif

juce::String notAudio()
{
    // The formats named follow the build, so a build without FLAC does not offer it in the
    // message.
    return failure ("not a " + juce::String (JUCE_USE_FLAC ? "WAV, AIFF, FLAC or Ogg Vorbis" : "WAV or AIFF") + " file");
}
} // namespace

std::variant<AudioInput, juce::String> openAudioInput (const juce::File& file)
{
#if ! JUCE_WINDOWS
    // A FIFO or a device would block the open or never end.
    struct stat info
    {
    };
    // stat follows links, so a link to a regular file is accepted. The test has to come before
    // FileBytes, which opens the file.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return failure ("it is not a regular file");
#endif

    FileBytes bytes (file);
    if (! bytes.opened())
        return failure ("it cannot be opened");

    uint8 head[12] {};
    // A file of fewer than 12 bytes is too short for any of the signatures and is reported as not
    // audio.
    if (! bytes.read (0, head, sizeof (head)))
        return notAudio();

    const auto is = [&] (int offset, const char* name)
    { return std::memcmp (head + offset, name, 4) == 0; };

    // The container name alone is not enough, since RIFF also holds other kinds of data; bytes 8
    // to 11 have to say WAVE.
    if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
    {
        auto checked = checkWav (bytes, head);
        if (auto* why = std::get_if<juce::String> (&checked))
            return *why;
        return openUncompressed (file, std::get<SampleData> (checked), true);
    }
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
    {
        auto checked = checkAiff (bytes, head);
        if (auto* why = std::get_if<juce::String> (&checked))
            return *why;
        return openUncompressed (file, std::get<SampleData> (checked), false);
    }
#if JUCE_USE_FLAC
    if (is (0, "fLaC"))
        return openFlac (bytes, file);
#endif
#if JUCE_USE_OGGVORBIS
    if (is (0, "OggS"))
        return openOgg (bytes, file);
#endif
    return notAudio();
}
