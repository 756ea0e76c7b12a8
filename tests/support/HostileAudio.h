/*
 * Builds WAV, RF64, AIFF, FLAC and Ogg Vorbis files as strings of bytes and pairs them with the
 * message expected for each. Data flows upwards: le() and be() append integers, chunk() wraps a
 * body with its id and size, and riff(), rf64() and aiff() put the file header in front. Sizes are
 * computed from the real bytes unless a caller passes a claimed one, which is how a header is made
 * to lie while the rest stays consistent. The FLAC and Ogg files come from JUCE's writers through
 * written() and are then patched at fixed offsets. hostileCases() and goodCases() assemble the
 * results; there is no shared state, so they can be called in any order.
 */
#pragma once

// Audio files built byte by byte, for the renderer's INPUT: good files in
// every layout its reader takes, and hostile ones whose headers lie, whose
// chunks are cut or misplaced, or whose samples the decoder would get
// wrong. Small generators instead of committed files, shared by the Linux
// and the Windows suites.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace HostileAudio
{
// Appends the low `bytes` bytes of v, least significant first, so 1 << 20 in four bytes becomes 00
// 00 10 00. Higher bits are dropped silently, which lets callers pass wrapped negative samples.
// `bytes` must not exceed 8, or the shift would be wider than v.
inline void le (std::string& s, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char> ((v >> (8 * i)) & 0xff);
}
// The same from the most significant byte down: 40000 in three bytes becomes 00 9c 40.
inline void be (std::string& s, uint64_t v, int bytes)
{
    for (int i = bytes; --i >= 0;)
        s += static_cast<char> ((v >> (8 * i)) & 0xff);
}

// A chunk with its size field (the real size unless told otherwise) and
// its pad byte when the body is odd (unless left out).
inline std::string chunk (const char* id, const std::string& body, int64_t claimedSize = -1, bool pad = true, bool bigEndian = false)
{
    // Takes exactly four characters, so a shorter id has to carry its trailing space, as "fmt "
    // does.
    std::string c (id, 4);
    // Any negative claim means the real size. The parameter is 64 bits wide so that a claim of
    // 0xffffffff stays a positive number and is not mistaken for that default.
    const auto size = static_cast<uint64_t> (claimedSize < 0 ? static_cast<int64_t> (body.size()) : claimedSize);
    bigEndian ? be (c, size, 4) : le (c, size, 4);
    c += body;
    // The pad follows the real body length, never the claimed one, and is not counted in the size
    // field: a body of 11 bytes is written with size 11 and takes up 12.
    if (pad && (body.size() & 1) != 0)
        c += '\0';
    return c;
}

// The size counts the four bytes of "WAVE" plus all chunks, but not the eight bytes before them. A
// claimed size changes only this field.
inline std::string riff (const std::string& chunks, int64_t claimedSize = -1)
{
    std::string f ("RIFF");
    le (f, static_cast<uint64_t> (claimedSize < 0 ? static_cast<int64_t> (chunks.size() + 4) : claimedSize), 4);
    return f + "WAVE" + chunks;
}

// Builds the 16-byte form of the chunk. The block size defaults to channels * bits / 8, so 2
// channels of 16 bits give 4, and 48000 Hz then gives 192000 bytes per second. That division would
// yield 3 for two 12-bit channels, so a case that wants samples in 16-bit containers passes its
// own block size.
inline std::string fmt (unsigned tag, unsigned channels, unsigned rate, unsigned bits, int blockAlign = -1)
{
    std::string b;
    const unsigned align = blockAlign < 0 ? channels * bits / 8 : static_cast<unsigned> (blockAlign);
    le (b, tag, 2);
    le (b, channels, 2);
    le (b, rate, 4);
    le (b, rate * align, 4);
    le (b, align, 2);
    le (b, bits, 2);
    return chunk ("fmt ", b);
}

// WAVE_FORMAT_EXTENSIBLE with the PCM (1) or float (3) sub-format GUID.
inline std::string fmtExtensible (unsigned subFormat, unsigned channels, unsigned rate, unsigned bits, unsigned validBits)
{
    // The body comes to 40 bytes: the 16 that fmt() writes, the extension's length field, and the
    // 22 bytes which that field announces (2 for the valid bits, 4 for the speaker mask, 16 for
    // the GUID). The mask has one bit set for mono and two otherwise.
    std::string b;
    const unsigned align = channels * bits / 8;
    le (b, 0xfffe, 2);
    le (b, channels, 2);
    le (b, rate, 4);
    le (b, rate * align, 4);
    le (b, align, 2);
    le (b, bits, 2);
    le (b, 22, 2);
    le (b, validBits, 2);
    le (b, channels == 1 ? 4 : 3, 4);
    le (b, subFormat, 4);
    // The explicit length is needed because the literal starts with a zero byte; without it the
    // string would be empty and the GUID would lack its last 12 bytes.
    b += std::string ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    return chunk ("fmt ", b);
}

// Frames of a quiet sine, interleaved, in the given little-endian sample
// width (8-bit is unsigned, as WAV stores it).
inline std::string samples (int frames, int channels, int bits, bool bigEndian = false)
{
    std::string s;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            // The channel number shifts the phase by one radian, so swapped or merged channels
            // would show. The amplitude of 0.4 keeps 8-bit values between 77 and 178, well inside
            // a byte.
            const double v = 0.4 * std::sin (0.01 * i + ch);
            if (bits == 8)
                s += static_cast<char> (static_cast<int> (128 + 127 * v) & 0xff);
            else
            {
                // A negative sample wraps when cast to unsigned, and its low bytes are then its
                // two's complement form. At 16 bits the scale is 32767, so the peak is about
                // 13106. Only bits / 8 whole bytes are written, so the width has to be a multiple
                // of 8.
                const auto n = static_cast<uint64_t> (static_cast<int64_t> (v * static_cast<double> ((int64_t (1) << (bits - 1)) - 1)));
                bigEndian ? be (s, n, bits / 8) : le (s, n, bits / 8);
            }
        }
    return s;
}

// One index runs through all the interleaved samples, so with two channels the first takes the
// even steps of the sine and the second the odd ones.
inline std::string floats (int frames, int channels)
{
    std::string s;
    for (int i = 0; i < frames * channels; ++i)
    {
        const float v = 0.7f * std::sin (0.013f * static_cast<float> (i));
        uint32_t b;
        // Copies the bit pattern into an integer so that le() writes it in file order whatever the
        // byte order of the host.
        std::memcpy (&b, &v, 4);
        le (s, b, 4);
    }
    return s;
}

// Every size in this file is true. An odd data length still gets its pad: 777 mono frames of 24
// bits are 2331 bytes, written as 2332.
inline std::string pcmWav (int frames, int channels = 2, int bits = 16, unsigned rate = 48000)
{
    return riff (fmt (1, static_cast<unsigned> (channels), rate, static_cast<unsigned> (bits)) + chunk ("data", samples (frames, channels, bits)));
}

// claimedData is in bytes and goes only into the ds64 chunk; the 32-bit RIFF and data sizes hold
// 0xffffffff, which refers the reader to ds64. The 36 in the first sum is the ds64 chunk itself, 8
// bytes of header and 28 of body. The frame count assumes 4-byte frames, so 1200 bytes make 300
// frames.
inline std::string rf64 (const std::string& fmtChunk, const std::string& data, uint64_t claimedData)
{
    std::string ds64;
    le (ds64, 4 + 36 + fmtChunk.size() + 8 + data.size(), 8);
    le (ds64, claimedData, 8);
    le (ds64, claimedData / 4, 8);
    le (ds64, 0, 4);
    std::string f ("RF64");
    le (f, 0xffffffffu, 4);
    return f + "WAVE" + chunk ("ds64", ds64) + fmtChunk + chunk ("data", data, 0xffffffffu);
}

// An 80-bit extended float, as AIFF stores its sample rate.
inline std::string extended (unsigned rate)
{
    // Shifts the rate left until its top bit is set, lowering the exponent by one each time. 44100
    // needs 48 shifts, which takes the exponent from 16446 to 16398 and gives the bytes 40 0e ac
    // 44 followed by six zeros. The rate must not be zero, as the loop would then never find a set
    // bit.
    std::string s;
    int exponent = 16383 + 63;
    uint64_t mantissa = rate;
    while ((mantissa & (uint64_t (1) << 63)) == 0)
        mantissa <<= 1, --exponent;
    be (s, static_cast<uint64_t> (exponent), 2);
    be (s, mantissa, 8);
    return s;
}

// claimedFrames alters only the COMM header, and sampleBytes replaces the generated big-endian
// sine, for data in another byte order or width. Naming a compression appends it to COMM and turns
// the form type into AIFC, but converts no samples.
inline std::string aiff (int frames, int channels, int bits, int64_t claimedFrames = -1, const char* compression = nullptr,
                         const std::string* sampleBytes = nullptr)
{
    std::string comm;
    be (comm, static_cast<uint64_t> (channels), 2);
    be (comm, static_cast<uint64_t> (claimedFrames < 0 ? frames : claimedFrames), 4);
    be (comm, static_cast<uint64_t> (bits), 2);
    comm += extended (44100);
    if (compression != nullptr)
        comm += std::string (compression, 4) + std::string ("\x00\x00", 2);
    std::string ssnd;
    // Eight zero bytes for the offset and block size that come before the samples in SSND.
    be (ssnd, 0, 8);
    ssnd += sampleBytes != nullptr ? *sampleBytes : samples (frames, channels, bits, true);
    const std::string chunks = chunk ("COMM", comm, -1, true, true) + chunk ("SSND", ssnd, -1, true, true);
    std::string f ("FORM");
    be (f, chunks.size() + 4, 4);
    return f + (compression != nullptr ? "AIFC" : "AIFF") + chunks;
}

// A file written by JUCE's own writer, in memory.
inline std::string written (juce::AudioFormat& format, int frames, int channels, int bits, int quality = 0)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.02f * static_cast<float> (i) + static_cast<float> (ch)));
    juce::MemoryBlock block;
    {
        // The stream belongs to the writer once createWriterFor succeeds; on failure it is still
        // ours, hence the delete below. The inner scope destroys the writer, and the stream with
        // it, before the block is read, so the header is final and the block is trimmed to what
        // was written.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, static_cast<unsigned> (channels), bits, {}, quality));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

#if JUCE_USE_FLAC
// A FLAC file whose STREAMINFO claims another number of frames.
inline std::string flacClaiming (uint64_t frames)
{
    // The 36-bit frame count starts in the low half of byte 21 and fills bytes 22 to 25, high byte
    // first. The high half of byte 21 belongs to the sample width and is kept. Passing 44100
    // restates the true count, which is how the good files are made.
    juce::FlacAudioFormat flac;
    auto f = written (flac, 44100, 1, 16);
    f[21] = static_cast<char> ((static_cast<unsigned char> (f[21]) & 0xf0) | ((frames >> 32) & 0x0f));
    for (size_t i = 0; i < 4; ++i)
        f[22 + i] = static_cast<char> ((frames >> (8 * (3 - i))) & 0xff);
    return f;
}
#endif

#if JUCE_USE_OGGVORBIS
// Works from the top bit down, starting at zero with no final inversion, as Ogg defines it, so a
// usual zlib-style CRC-32 would give other values. The caller must pass one whole page with its
// checksum field zeroed.
inline uint32_t oggCrc (const std::string& page)
{
    uint32_t crc = 0;
    for (const auto c : page)
    {
        crc ^= static_cast<uint32_t> (static_cast<unsigned char> (c)) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// An Ogg Vorbis file whose last page claims another granule position,
// with its checksum made right again.
inline std::string oggFile()
{
    // Plain writer output of 88200 stereo frames, two seconds at 44100 Hz.
    juce::OggVorbisAudioFormat ogg;
    return written (ogg, 44100 * 2, 2, 16, 4);
}

inline std::string oggLastGranule (uint64_t granule)
{
    // The order matters: the granule goes into the file first, then the page is copied, the
    // checksum field is zeroed in the copy, and the result is stored back in the file. The last
    // page runs to the end of the file, so substr needs no length. For 2^62 only the highest
    // granule byte, at offset 13 of the page, is nonzero: 0x40.
    auto f = oggFile();
    const auto last = f.rfind ("OggS");
    for (int i = 0; i < 8; ++i)
        f[last + 6 + static_cast<size_t> (i)] = static_cast<char> ((granule >> (8 * i)) & 0xff);
    auto page = f.substr (last);
    for (int i = 0; i < 4; ++i)
        page[22 + static_cast<size_t> (i)] = 0;
    const auto crc = oggCrc (page);
    for (int i = 0; i < 4; ++i)
        f[last + 22 + static_cast<size_t> (i)] = static_cast<char> ((crc >> (8 * i)) & 0xff);
    return f;
}
#endif

// In goodCases() the message is empty, as no refusal is expected there.
struct Case
{
    std::string name; // also the file name; its extension is what a user might give
    std::string bytes;
    std::string message; // a part of the one line on stderr
};

// Files the renderer must refuse with one line, each within a second or
// two and a few megabytes, without writing anything.
inline std::vector<Case> hostileCases()
{
    // These two parts are sound and are shared by most WAV cases, so that a case differs from a
    // good file in one point. someFrames is 250 * 4 = 1000 bytes, and the partial-frame case adds
    // 2 to it.
    const auto stereo16 = fmt (1, 2, 48000, 16);
    const auto someFrames = samples (250, 2, 16);
    // Where a case changes the format, its data is kept to whole frames so that another check does
    // not fire first: the 64-bit case takes 500 floats, 2000 bytes, as 250 mono frames. The AIFF
    // without SSND keeps 12 bytes of FORM header and the 26-byte COMM chunk, 38 in all, and has
    // its size set to 0x1e, which is 38 - 8. Literals with zero bytes inside need their explicit
    // length.
    std::vector<Case> cases {
        { "empty.wav", "", "not a WAV" },
        { "riff-only.wav", std::string ("RIFF\x04\x00\x00\x00WAVE", 12), "has no fmt chunk" },
        // The data chunk claims 4 GB in a file of about a kilobyte.
        { "data-claims-4gb.wav", riff (stereo16 + chunk ("data", someFrames, 0xfffffff0)), "claims 4294967280 bytes, more than the file holds" },
        { "data-size-ffffffff.wav", riff (stereo16 + chunk ("data", someFrames, 0xffffffff)), "more than the file holds" },
        { "riff-claims-more.wav", riff (stereo16 + chunk ("data", someFrames), 1 << 20), "its RIFF header claims 1048576 bytes" },
        // RF64 whose ds64 says 2^62 frames of data.
        { "rf64-claims-2-62.wav", rf64 (stereo16, someFrames, uint64_t (1) << 62), "more than the file holds" },
        // A bext chunk claiming 2 GB in a 1 KB file (JUCE would allocate it).
        { "bext-claims-2gb.wav", riff (chunk ("bext", std::string (600, 'b'), 0x7fffffff) + stereo16 + chunk ("data", someFrames)), "\"bext\" chunk at byte 12 claims 2147483647 bytes" },
        // A LIST/adtl chunk cut off at the end of the file.
        { "list-adtl-cut.wav", riff (stereo16 + chunk ("data", someFrames) + chunk ("LIST", std::string ("adtlltxt\x40\x00\x00\x00", 12), 400)), "\"LIST\" chunk at byte" },
        { "data-before-fmt.wav", riff (chunk ("data", someFrames) + stereo16), "its data chunk comes before the fmt chunk" },
        { "no-data.wav", riff (stereo16), "has no data chunk" },
        { "header-only.wav", riff (stereo16 + chunk ("data", "")), "holds no audio" },
        { "odd-chunk-without-pad.wav", riff (stereo16 + chunk ("data", someFrames) + chunk ("note", "odd", -1, false)), "its odd-sized \"note\" chunk at byte" },
        { "ends-in-chunk-header.wav", riff (stereo16 + chunk ("data", someFrames) + "LIS"), "ends inside a chunk header" },
        { "two-data.wav", riff (stereo16 + chunk ("data", someFrames) + chunk ("data", someFrames)), "more than one data chunk" },
        { "two-fmt.wav", riff (stereo16 + stereo16 + chunk ("data", someFrames)), "more than one fmt chunk" },
        { "short-fmt.wav", riff (chunk ("fmt ", std::string (14, '\x01')) + chunk ("data", someFrames)), "its fmt chunk is too short" },
        { "12-bit.wav", riff (fmt (1, 2, 48000, 12, 4) + chunk ("data", someFrames)), "12-bit integer samples are not supported" },
        { "float-16-bit.wav", riff (fmt (3, 2, 48000, 16) + chunk ("data", someFrames)), "16-bit float samples are not supported" },
        { "float-64-bit.wav", riff (fmt (3, 1, 48000, 64) + chunk ("data", floats (250, 2))), "64-bit float samples are not supported" },
        { "adpcm.wav", riff (fmt (2, 2, 48000, 4, 2048) + chunk ("data", someFrames)), "WAV format tag 2" },
        { "block-align-lies.wav", riff (fmt (1, 2, 48000, 16, 6) + chunk ("data", someFrames)), "its block size of 6 bytes does not fit 2 channels of 16 bits" },
        { "no-channels.wav", riff (fmt (1, 0, 48000, 16, 0) + chunk ("data", someFrames)), "it has no channels" },
        { "rate-zero.wav", riff (fmt (1, 2, 0, 16) + chunk ("data", someFrames)), "sample rate of 0 Hz" },
        { "partial-frame.wav", riff (stereo16 + chunk ("data", someFrames + "\x01\x02")), "ends inside a frame" },
        { "extensible-adpcm.wav", riff (fmtExtensible (2, 2, 48000, 16, 16) + chunk ("data", someFrames)), "not PCM or float" },
        { "extensible-valid-bits-lie.wav", riff (fmtExtensible (1, 2, 48000, 16, 24) + chunk ("data", someFrames)), "more valid bits" },
        // Thousands of empty chunks: the walk is bounded.
        { "many-chunks.wav", [&]
          {
              // 5000 empty chunks of 8 bytes each exceed the limit of 4096 named in the message.
              // They stand before the data chunk, so a reader has to walk through them to reach
              // the samples.
              std::string junk;
              for (int i = 0; i < 5000; ++i)
                  junk += chunk ("JUNK", "");
              return riff (stereo16 + junk + chunk ("data", someFrames));
          }(),
          "more than 4096 chunks" },
        { "aiff-claims-frames.aiff", aiff (250, 2, 16, 1 << 30), "claims 1073741824 frames" },
        { "aiff-form-claims-more.aiff", []
          { auto f = aiff (250, 2, 16); f[4] = '\x7f'; return f; }(),
          "its FORM header claims" },
        { "aiff-12-bit.aiff", []
          { const auto b = samples (250, 2, 16, true); return aiff (250, 2, 12, 250 * 4 / 3, nullptr, &b); }(),
          "12-bit integer samples" },
        { "aiff-ulaw.aiff", aiff (250, 2, 16, -1, "ulaw"), "AIFF-C compression \"ulaw\" is not supported" },
        { "aiff-no-ssnd.aiff", []
          { auto f = aiff (250, 2, 16); return f.substr (0, 12 + 26).replace (4, 4, std::string ("\x00\x00\x00\x1e", 4)); }(),
          "has no SSND chunk" },
        // A WAV in a file named as AIFF is still read as what it is.
        { "not-what-it-says.aiff", riff (chunk ("data", someFrames) + stereo16), "its data chunk comes before the fmt chunk" },
    };
#if JUCE_USE_FLAC
    {
        const auto good = flacClaiming (44100);
        // 2^36 - 1 is the largest count the field can hold.
        cases.push_back ({ "flac-claims-2-36.flac", flacClaiming ((uint64_t (1) << 36) - 1), "claims 68719476735 frames" });
        cases.push_back ({ "flac-claims-4g.flac", flacClaiming (0xffffffffu), "decodes to 44100 of the 4294967295 frames" });
        // 200 bytes keep the whole STREAMINFO but only a small part of the file, so the claim of
        // 44100 frames stands without the audio for it.
        cases.push_back ({ "flac-cut-to-200.flac", good.substr (0, 200), "frames its header claims (cut short or damaged)" });
        cases.push_back ({ "flac-many-blocks.flac", [&]
                           {
                               auto f = good;
                               // Offset 42 is where the block after STREAMINFO begins: 4 bytes of
                               // signature, 4 of block header and 34 of body. Each inserted header
                               // is a padding block of length zero without the last-block flag, so
                               // the walk goes on to the next one.
                               for (int i = 0; i < 5000; ++i)
                                   f.insert (42, std::string ("\x01\x00\x00\x00", 4));
                               return f;
                           }(),
                           "more than 4096 metadata blocks" });
        // Zeroing byte 4 clears the last-block flag of STREAMINFO, so the inserted header is read.
        // In that header 0x84 is the last-block flag plus type 4, and 7f ff ff is the claimed
        // length of 8388607.
        cases.push_back ({ "flac-metadata-lies.flac", [&]
                           { auto f = good; f[4] = 0; f.insert (42, std::string ("\x84\x7f\xff\xff", 4)); return f; }(),
                           "claims 8388607 bytes, more than the file holds" });
    }
#endif
#if JUCE_USE_OGGVORBIS
    {
        const auto good = oggFile();
        cases.push_back ({ "ogg-granule-2-62.ogg", oggLastGranule (uint64_t (1) << 62), "claims a granule position its packets cannot reach" });
        cases.push_back ({ "ogg-granule-4g.ogg", oggLastGranule (0xffffffffu), "claims a granule position" });
        cases.push_back ({ "ogg-cut.ogg", good.substr (0, good.size() - 100), "cut short inside an Ogg page" });
        // Changes one byte without changing the length and, unlike oggLastGranule(), leaves the
        // checksum as it was, so the mismatch remains.
        cases.push_back ({ "ogg-damaged.ogg", [&]
                           { auto f = good; f[f.size() / 2] ^= 0x55; return f; }(),
                           "damaged (checksum mismatch)" });
        cases.push_back ({ "ogg-trailing-bytes.ogg", good + "garbage at the end", "goes on after its last Ogg page" });
    }
#endif
    return cases;
}

// Files with every layout the reader takes, also some with chunks JUCE's
// header parser would trip over, which the renderer never shows it.
inline std::vector<Case> goodCases()
{
    std::string odd;
    // 301 mono frames of 8 bits are an odd 301 bytes, so a pad byte lies between the data and the
    // chunk after it.
    odd = riff (fmt (1, 1, 44100, 8) + chunk ("data", samples (301, 1, 8)) + chunk ("LIST", "INFOISFT\x05\x00\x00\x00test"));
    // The file whose RIFF size leaves out the last pad has 11 data bytes: riff() writes 4 + 24 + 8
    // + 12 = 48, and the case lowers that to 47. In the 24-in-32 case the samples fill all 32 bits
    // although the header calls 24 valid. The sowt case passes little-endian samples, because
    // aiff() would otherwise generate big-endian ones.
    return
    {
        { "pcm8-odd-length.wav", odd, "" },
            { "pcm16.wav", pcmWav (1000, 2, 16), "" },
            { "pcm24-mono.wav", pcmWav (777, 1, 24), "" },
            { "pcm32.wav", pcmWav (500, 2, 32), "" },
            { "float32.wav", riff (fmt (3, 2, 48000, 32) + chunk ("data", floats (600, 2))), "" },
            { "extensible-24-in-32.wav", riff (fmtExtensible (1, 2, 96000, 32, 24) + chunk ("data", samples (400, 2, 32))), "" },
            { "extensible-float.wav", riff (fmtExtensible (3, 1, 48000, 32, 32) + chunk ("data", floats (400, 1))), "" },
            { "metadata-around.wav", riff (chunk ("bext", std::string (602, '\0')) + fmt (1, 2, 48000, 16) + chunk ("iXML", "<a><b><c/></b></a>") + chunk ("data", samples (300, 2, 16)) + chunk ("LIST", std::string ("adtlltxt\xff\xff\x00\x00", 12))), "" },
            { "riff-size-without-last-pad.wav", []
              { auto f = riff (fmt (1, 1, 8000, 8) + chunk ("data", samples (11, 1, 8))); f[4] = static_cast<char> (f[4] - 1); return f; }(),
              "" },
            { "rf64-small.wav", rf64 (fmt (1, 2, 48000, 16), samples (300, 2, 16), 1200), "" },
            { "trailing-after-riff.wav", pcmWav (100) + "TAG trailing bytes", "" },
            { "aiff16.aiff", aiff (333, 2, 16), "" },
            { "aiff24-mono.aiff", aiff (333, 1, 24), "" },
            { "juce-aiff24-mono-odd.aiff", []
              {
                  // 777 frames of 3 bytes make an odd 2331, here laid out by JUCE's writer and not
                  // by chunk(). The WAV case below does the same.
                  juce::AiffAudioFormat format;
                  return written (format, 777, 1, 24);
              }(),
              "" },
            { "juce-wav24-mono-odd.wav", []
              {
                  juce::WavAudioFormat format;
                  return written (format, 777, 1, 24);
              }(),
              "" },
            { "aifc-sowt.aiff", []
              { const auto b = samples (200, 2, 16); return aiff (200, 2, 16, -1, "sowt", &b); }(),
              "" },
#if JUCE_USE_FLAC
            { "good.flac", flacClaiming (44100), "" },
            // Large metadata (cover art, padding) is skipped, however long.
            { "flac-with-padding.flac", []
              {
                  auto f = flacClaiming (44100);
                  // Type 1 is padding, and with the last-block flag clear the blocks that follow
                  // are still read. The length takes three bytes, high byte first, and must match
                  // the 40000 zeros inserted with it.
                  std::string padding ("\x01", 1);
                  be (padding, 40000, 3);
                  return f.insert (42, padding + std::string (40000, '\0'));
              }(),
              "" },
#endif
#if JUCE_USE_OGGVORBIS
            { "good.ogg", oggFile(), "" },
#endif
    };
}
} // namespace HostileAudio
