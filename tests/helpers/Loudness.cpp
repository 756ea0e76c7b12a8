// Measures the integrated loudness (EBU R128, with libebur128) of audio
// files and prints one line per file: the loudness in LUFS, a tab, the
// file's path. A file without audio above the gate prints "-inf".
//
//   snarlix-loudness FILE...

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// The loudness of one file, or NaN when it cannot be read.
double integratedLoudness (juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // More than two channels are refused because the read below fills only a left and a right
    // channel.
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2 || reader->sampleRate <= 0.0)
        return std::nan ("");

    const auto channels = (unsigned int) reader->numChannels;
    // ebur128_destroy takes the address of the state pointer, so the deleter passes its own copy's
    // address; every return then frees the meter.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> meter (
        ebur128_init (channels, (unsigned long) reader->sampleRate, EBUR128_MODE_I),
        [] (ebur128_state* state)
        { ebur128_destroy (&state); });
    if (meter == nullptr)
        return std::nan ("");

    constexpr int blockSize = 8192;
    juce::AudioBuffer<float> block ((int) channels, blockSize);
    std::vector<float> interleaved ((size_t) blockSize * channels);
    for (juce::int64 start = 0; start < reader->lengthInSamples; start += blockSize)
    {
        // The minimum is taken in 64 bits and is at most 8192, so the narrowing loses nothing. A
        // 20000-sample file gives 8192, 8192, then 3616.
        const int n = (int) juce::jmin ((juce::int64) blockSize, reader->lengthInSamples - start);
        if (! reader->read (&block, 0, n, start, true, channels > 1))
            return std::nan ("");
        // The meter wants frames interleaved: in stereo, the right sample of frame 3 lands at
        // index 3 * 2 + 1 = 7.
        for (int i = 0; i < n; ++i)
            for (unsigned int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = block.getSample ((int) ch, i);
        if (ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) n) != EBUR128_SUCCESS)
            return std::nan ("");
    }

    double loudness = 0.0;
    // Silence still succeeds here and yields negative infinity, which stays distinct from the NaN
    // of a failure.
    if (ebur128_loudness_global (meter.get(), &loudness) != EBUR128_SUCCESS)
        return std::nan ("");
    return loudness;
}
} // namespace

// Exits with 2 when no file is given, 1 when at least one could not be measured, otherwise 0.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: snarlix-loudness FILE...\n");
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        // An absolute argument replaces the working directory; a relative one is resolved against
        // it.
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[i])));
        const double loudness = integratedLoudness (formats, file);
        if (std::isnan (loudness))
        {
            std::fprintf (stderr, "snarlix-loudness: cannot measure %s\n", argv[i]);
            // The loop goes on, so one unreadable file does not cost the others their lines.
            status = 1;
        }
        else if (std::isinf (loudness))
            std::printf ("-inf\t%s\n", argv[i]);
        else
            std::printf ("%.2f\t%s\n", loudness, argv[i]);
    }
    return status;
}
