#include "AudioIntake.h"
#include "FuzzSupport.h"

#include <cstdint>

// Arbitrary bytes as the renderer's INPUT, written to a file in the scratch
// home and opened the way the renderer opens it. Whatever the bytes, the
// open ends within libFuzzer's time and memory limits; an input that is
// taken keeps what its header promised: at least one channel, a sample rate
// in range, a length its file can hold (uncompressed formats) and inside the
// readers' 32-bit bound, and frames that read back without a short read.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::requireScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > FuzzSupport::maxInputBytes)
        return -1;

    static const auto file = juce::File (juce::String::fromUTF8 (std::getenv ("SNARLIX_FUZZ_HOME"))).getChildFile ("fuzz-input.audio");
    // (replaceWithData deletes the file when given no bytes)
    if (! (size == 0 ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (data, size)))
        FuzzSupport::fail ("the input file could not be written");

    auto opened = openAudioInput (file);
    auto* input = std::get_if<AudioInput> (&opened);
    if (input == nullptr)
        return 0;

    auto& reader = *input->reader;
    if (reader.numChannels < 1 || reader.sampleRate < 1.0 || reader.sampleRate >= 1073741824.0)
        FuzzSupport::fail ("a taken input has no channels or a sample rate out of range");
    if (reader.lengthInSamples < 1 || reader.lengthInSamples > 0xffffffffLL)
        FuzzSupport::fail ("a taken input's length is empty or beyond 32 bits");
    const auto format = reader.getFormatName();
    if ((format.startsWith ("WAV") || format.startsWith ("AIFF")) && reader.lengthInSamples * static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8) > static_cast<juce::int64> (size))
        FuzzSupport::fail ("an uncompressed input claims more samples than its file holds");

    // Read as the renderer does, up to a million frames (a FLAC file can
    // rightly decode to far more frames than it has bytes).
    const int channels = static_cast<int> (std::min (reader.numChannels, 2u));
    juce::AudioBuffer<float> block (channels, 4096);
    const auto frames = std::min<juce::int64> (reader.lengthInSamples, 1 << 20);
    for (juce::int64 position = 0; position < frames; position += block.getNumSamples())
    {
        const int n = static_cast<int> (std::min<juce::int64> (block.getNumSamples(), frames - position));
        if (! reader.read (&block, 0, n, position, true, channels > 1))
            FuzzSupport::fail ("a taken input failed to read");
    }
    if (*input->shortRead)
        FuzzSupport::fail ("a taken input read short");
    return 0;
}
