/*
 * Turns the argument list into a RenderOptions in one left-to-right pass, or stops at the first
 * problem with a one-line message. Arguments that are not options collect as positionals and
 * become INPUT and OUTPUT only after the loop, so options may stand before, between or after them.
 * Conflicts and the file count are checked last, since they depend on the whole line. Numbers are
 * checked here for form; the ranges of tone, power and gains are left to the code that has the
 * processor. The usage text sits here too, and repeats limits and defaults that the parser and
 * RenderOptions hold.
 */
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim();
    // strtod skips leading blanks by itself, so " 1.5" has to be turned away here.
    if (s.isEmpty() || s != text)
        return std::nullopt;

    // strtod sets errno on a range error but never clears it, so an old value would fail a good
    // number.
    errno = 0;
    char* end = nullptr;
    const auto utf8 = s.toStdString();
    const double value = std::strtod (utf8.c_str(), &end);
    // The end test rejects trailing text: "1.5x" stops at the x. The finite test is needed because
    // strtod also reads "inf" and "nan".
    if (errno != 0 || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger (const juce::String& text)
{
    // Nine digits at most keeps the value at or below 999999999, which fits an int. A sign is not
    // a digit, so "-5" and "+5" both fail.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return std::nullopt;
    return text.getIntValue();
}

ParseResult failure (const juce::String& message)
{
    // The empty options are what mark a failure; main tests them, not the message.
    return { std::nullopt, message };
}
} // namespace

ParseResult parseRenderCommandLine (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positionals;
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // A lone "-" counts as a file name, since it stands for a standard stream. After "--" even
        // "-x.wav" is a file.
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positionals.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        auto name = arg;
        std::optional<juce::String> inlineValue;
        // Splits at the first "=" only, so "--preset=a=b" gives the value "a=b". "--tone=" gives
        // an empty value that still counts as given.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
        }

        // Returns an error message, or nullopt once the switch is set.
        const auto flag = [&] (bool& target) -> std::optional<juce::String>
        {
            if (inlineValue)
                return name + " takes no value";
            target = true;
            return std::nullopt;
        };

        if (name == "--help" || name == "-h")
        {
            if (auto e = flag (options.showHelp))
                return failure (*e);
            continue;
        }
        if (name == "--version")
        {
            if (auto e = flag (options.showVersion))
                return failure (*e);
            continue;
        }
        if (name == "--bypass")
        {
            if (auto e = flag (options.bypass))
                return failure (*e);
            continue;
        }

        // A name listed here without a branch of its own below is read as a number and ends up in
        // outGain.
        static const juce::StringArray valued { "--mode", "--tone", "--power", "--in", "--out",
                                                "--preset", "--preset-file", "--block", "--format" };
        if (! valued.contains (name))
            return failure ("unknown option " + name.quoted() + " (see --help)");

        juce::String value;
        if (inlineValue)
            value = *inlineValue;
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return failure (name + " needs a value");

        if (name == "--mode")
            options.mode = value;
        else if (name == "--preset")
            options.presetName = value;
        else if (name == "--preset-file")
            options.presetFile = value;
        else if (name == "--block")
        {
            const auto n = parseInteger (value);
            if (! n || *n < 1 || *n > 65536)
                return failure ("--block " + value.quoted() + " is not a whole number from 1 to 65536");
            options.blockSize = *n;
        }
        else if (name == "--format")
        {
            const auto n = parseInteger (value);
            if (! n || (*n != 16 && *n != 24 && *n != 32))
                return failure ("--format " + value.quoted() + " is not 16, 24 or 32");
            options.bitDepth = *n;
        }
        else
        {
            const auto number = parseNumber (value);
            if (! number)
                return failure (name + " " + value.quoted() + " is not a number");

            auto& slot = name == "--tone"    ? options.tone
                         : name == "--power" ? options.power
                         : name == "--in"    ? options.inGain
                                             : options.outGain;
            // A repeated option overwrites the earlier one: "--tone 1 --tone 2" leaves 2.
            slot = RenderOptions::Value { *number, value };
        }
    }

    if (options.presetName && options.presetFile)
        return failure ("use either --preset or --preset-file, not both");

    // Must come before the file count, or "--help" alone would fail for want of files.
    if (options.showHelp || options.showVersion)
        return { options, {} };

    if (positionals.size() != 2)
        return failure (positionals.size() < 2 ? "needs an INPUT and an OUTPUT file (see --help)"
                                               : "too many files: " + positionals[2].quoted() + " (see --help)");

    // A "-" is passed on as it is; StandardStreams::prepare swaps it for a real path before
    // rendering.
    options.input = positionals[0];
    options.output = positionals[1];
    return { options, {} };
}

juce::String renderUsage()
{
    // Keep the block limits, the bit depths and the default of 512 in step with the parser and
    // RenderOptions; nothing ties them together.
    return "Usage: snarlix-render [options] INPUT OUTPUT\n"
           "\n"
           "Runs an audio file through the Snarlix plug-in and writes the result.\n"
#if JUCE_USE_FLAC
           "INPUT: WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo. OUTPUT: .wav, .aiff/.aif\n"
           "or .flac; it keeps the input's sample rate, length and channels.\n"
#else
           "INPUT: WAV or AIFF, mono or stereo. OUTPUT: .wav or .aiff/.aif; it keeps\n"
           "the input's sample rate, length and channels.\n"
#endif
           "INPUT - reads standard input; OUTPUT - writes WAV to standard output.\n"
           "\n"
           "Options (values in the parameters' own units):\n"
           "  --mode crunch|potato|hiss   character (default crunch)\n"
           "  --tone X                    1 to 2 (default 1)\n"
           "  --power X                   1 to 2 (default 1)\n"
           "  --in X                      input gain, 0 to 5 (default 1)\n"
           "  --out X                     output gain, 0 to 5 (default 1)\n"
           "  --bypass                    pass the audio through unchanged\n"
           "  --preset NAME               start from a preset of the plug-in's preset folder\n"
           "                              (letter case ignored, as in the preset list)\n"
           "  --preset-file PATH          start from a preset file anywhere\n"
           "  --block N                   block size in samples, 1 to 65536 (default 512)\n"
           "  --format 16|24|32           bits per sample; 32 is 32-bit float, WAV only\n"
           "                              (default 32 for WAV, 24 for AIFF and FLAC)\n"
           "  --help, --version\n"
           "\n"
           "TONE, POWER, IN and OUT move in steps of 0.01, as in the plug-in; other values\n"
           "are rounded to the nearest step with a note. Options given with a preset\n"
           "override the preset's values.\n";
}
