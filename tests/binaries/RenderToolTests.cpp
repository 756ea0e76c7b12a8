/*
 * Runs the render tool as a child process on audio files made here, then compares exit code,
 * standard output, standard error and the files left in the folder with what is expected. For a
 * successful run, the reference is either the same signal put through a processor in this process
 * or, for bypassed runs, the input as JUCE's readers decode it. The fixture writes a stereo and a
 * mono float file before each test and keeps the same samples in memory, so both sides start from
 * equal data. Folder snapshots taken around a run show whether an old output survived and whether
 * a temporary file stayed behind.
 */
#include <gtest/gtest.h>

#include "HostileAudio.h"
#include "ToolRun.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// These tests run the built snarlix-render binary as a user would, in a
// scratch folder under the test's own HOME, and check its output against
// the plug-in driven directly in this process.

namespace
{
namespace fs = std::filesystem;

// Rate of the fixture's files and of the in-process reference alike. The two have to agree, as
// processInProcess takes no rate of its own; the 44.1 kHz files below are therefore compared with
// their own decoded samples instead.
constexpr double sampleRate = 48000.0;

using ToolRun::slurp;

// Runs the tool to its end with the default limits. The hang check is an EXPECT because gtest's
// ASSERT macros return without a value and so cannot stand in a function that returns a result.
ToolRun::Result runTool (const std::vector<std::string>& args)
{
    auto run = ToolRun::run (args);
    EXPECT_FALSE (run.hung) << "the tool never finished";
    return run;
}

juce::AudioBuffer<float> testSignal (int channels, int samples, float peak)
{
    // A sweep, a little noise and exact zeros, so the shaping meets small,
    // large, negative and silent samples.
    juce::AudioBuffer<float> buffer (channels, samples);
    // The fixed seed gives the same noise on every run. One generator serves the channels in turn,
    // so the second channel's noise continues the sequence and differs from the first's.
    juce::Random random (42);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // The phase grows with the square of the position, so the pitch rises: the first
            // channel starts at 0.001 radians per sample and ends near 0.041, about 8 Hz to 313 Hz
            // at 48 kHz. Each further channel runs faster, the second by a factor of 1.3, so
            // swapped or duplicated channels show up in a comparison.
            const float phase = static_cast<float> (i) * (0.001f + 0.0003f * static_cast<float> (ch)) * (1.0f + static_cast<float> (i) / static_cast<float> (samples) * 20.0f);
            float v = peak * std::sin (phase) + 0.05f * (random.nextFloat() - 0.5f);
            // Sample 0 is a multiple of 997 too, so every channel starts with an exact zero. Both
            // the sweep and the noise are dropped here, as noise alone would leave no sample truly
            // silent.
            if (i % 997 == 0)
                v = 0.0f;
            buffer.setSample (ch, i, v);
        }
    return buffer;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, and
// the calling test carries on, already marked as failed.
void writeAudio (const fs::path& path, juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, int bits,
                 double rate = sampleRate, int quality = 0)
{
    // JUCE opens an existing file for appending and does not empty it, so the path should name a
    // file that is not there yet.
    auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, quality));
    // The writer owns the stream only once it has been created. On a null writer the unique_ptr
    // still holds the stream and frees it; after success it must let go, or the stream would be
    // deleted twice.
    ASSERT_NE (writer, nullptr);
    (void) stream.release();
    // The header gets its final sizes when the writer is destroyed at the end of this function, so
    // the file is complete only after the return.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

// What a file holds once decoded. The defaults, an empty buffer with rate 0 and 0 bits, also stand
// for a file that could not be read.
struct Decoded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int bits = 0;
};

// Picks the reader for the file and converts integer samples to float. It reports no failure of
// its own: an unreadable file gives an empty Decoded, so callers notice through the rate, the
// length or the samples.
Decoded readAudio (const fs::path& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path.string())));
    Decoded d;
    if (reader == nullptr)
        return d;
    d.rate = reader->sampleRate;
    d.bits = static_cast<int> (reader->bitsPerSample);
    d.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // The two flags ask for the left and the right channel; the buffer was sized from the reader
    // just before, so the whole file fits.
    reader->read (&d.audio, 0, d.audio.getNumSamples(), 0, true, true);
    return d;
}

using Settings = std::vector<std::pair<const char*, float>>;

// The plug-in driven directly: parameters set as a host sets them, then
// the same block sizes as the tool. Hiss starts from its generator's
// initial state, as the tool's does.
juce::AudioBuffer<float> processInProcess (const juce::AudioBuffer<float>& input, const Settings& settings, int blockSize)
{
    SnarlixAudioProcessor processor;
    // One channel selects a mono layout and any other count stereo, so callers pass only one or
    // two channels. The layout has to be in place before prepareToPlay.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    // Settings are applied in list order, so when an id occurs twice the later value stands. The
    // preset test relies on this to put overrides behind a preset's values.
    for (const auto& [id, value] : settings)
    {
        TestHelpers::setRaw (processor, id, value);
    }

    processor.prepareToPlay (sampleRate, blockSize);
    processor.getNoiseGenerator().reset();

    // Processing works in place on this copy, which leaves the caller's input usable for the next
    // case.
    juce::AudioBuffer<float> output (input);
    TestHelpers::forEachBlock (output, blockSize, [&] (juce::AudioBuffer<float>& block)
                               { TestHelpers::process (processor, block); });
    return output;
}

using TestHelpers::bitIdentical;

// Every file in a folder with its contents, hidden files included.
std::map<std::string, std::string> snapshot (const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // Only the folder's top level is listed, and a subfolder counts by its name alone. A symbolic
    // link is judged by its target: a link to a WAV is read as that WAV, while a FIFO or a link to
    // a device gets the placeholder and is not opened, which would block or never end.
    for (const auto& entry : fs::directory_iterator (folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? slurp (entry.path()) : "<folder>";
    return files;
}

// Fixture shared by the tests below. After SetUp the folder is expected to hold just in.wav and
// mono.wav, which is where the file counts of 2 and 3 in the tests come from.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable has to be set before any test runs, since a path cannot be built from a
        // null pointer.
        dir = fs::path (std::getenv ("SNARLIX_TEST_HOME")) / "render";
        fs::create_directories (dir);

        juce::WavAudioFormat wav;
        // Neither length divides evenly into blocks, so the end of a render is tested as well:
        // 48077 samples are 93 blocks of 512 and 461 more, and 12345 are 123 blocks of 100 and 45
        // more. The peak of 1.3 goes beyond full scale.
        stereo = testSignal (2, 48000 + 77, 1.3f);
        mono = testSignal (1, 12345, 0.9f);
        // 32 bits means float samples in a WAV, so even values above 1.0 come back from the file
        // exactly. That is what allows the buffers in memory to serve as the reference for these
        // files.
        writeAudio (dir / "in.wav", wav, stereo, 32);
        writeAudio (dir / "mono.wav", wav, mono, 32);
    }

    std::string path (const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    juce::AudioBuffer<float> stereo, mono;
};
} // namespace

TEST_F (RenderTool, OutputMatchesThePluginDrivenInProcess)
{
    using namespace ParamIDs;
    // One command line and the raw parameter values it should amount to. The mode is an index into
    // crunch, potato, hiss, so "potato" becomes 1 and "hiss" 2.
    struct Case
    {
        std::vector<std::string> options;
        Settings settings;
        int blockSize;
        bool monoInput;
        std::string note; // expected on stderr; empty: stderr stays empty
    };
    // Between them the cases cover both option spellings (with a space and with "="), a mode name
    // in capitals, several block sizes and mono input. The first has no options and so pins the
    // defaults: the processor's own parameter values, and output equal to that of 512-sample
    // blocks.
    const std::vector<Case> cases {
        { {}, {}, 512, false, "" },
        { { "--mode", "potato", "--tone", "1.5", "--power", "1.7", "--in", "2", "--out", "0.5" },
          { { mode, 1.0f }, { tone, 1.5f }, { power, 1.7f }, { inGain, 2.0f }, { outGain, 0.5f } },
          512,
          false,
          "" },
        { { "--mode", "HISS", "--power", "2", "--tone", "1.3", "--block", "64" },
          { { mode, 2.0f }, { power, 2.0f }, { tone, 1.3f } },
          64,
          false,
          "" },
        { { "--mode=hiss", "--power=1.5", "--block=1000", "--out=5" },
          { { mode, 2.0f }, { power, 1.5f }, { outGain, 5.0f } },
          1000,
          false,
          "" },
        { { "--bypass", "--mode", "potato", "--in", "3" },
          { { bypass, 1.0f }, { mode, 1.0f }, { inGain, 3.0f } },
          512,
          false,
          "" },
        { { "--in", "2.5", "--tone", "2", "--power", "2", "--block", "100" },
          { { inGain, 2.5f }, { tone, 2.0f }, { power, 2.0f } },
          100,
          true,
          "" },
        { { "--mode", "hiss", "--in", "0" }, { { mode, 2.0f }, { inGain, 0.0f } }, 512, true, "" },
        { { "--tone", "1.234" }, { { tone, 1.23f } }, 512, false, "snarlix-render: note: --tone 1.234 is used as 1.23 (the parameter moves in steps of 0.01)\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.options));
        const auto output = path ("out.wav");
        auto args = c.options;
        args.push_back (path (c.monoInput ? "mono.wav" : "in.wav"));
        args.push_back (output);

        const auto run = runTool (args);
        // Without a successful run there is no output worth decoding, so this ends the test rather
        // than the case.
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err, c.note);
        EXPECT_EQ (run.out, "");

        const auto rendered = readAudio (output);
        EXPECT_EQ (rendered.rate, sampleRate);
        EXPECT_EQ (rendered.bits, 32);
        EXPECT_TRUE (bitIdentical (processInProcess (c.monoInput ? mono : stereo, c.settings, c.blockSize), rendered.audio));

        // The three files are the two inputs and the output. Removing the output afterwards brings
        // the count back to two, so the next case cannot pass on an old result.
        const auto files = snapshot (dir);
        EXPECT_EQ (files.size(), 3u) << "a temporary file was left behind";
        fs::remove (output);
    }
}

TEST_F (RenderTool, BadCommandLinesFailWithOneLineAndWriteNothing)
{
    // The output named in these cases already exists and must survive.
    juce::WavAudioFormat wav;
    writeAudio (dir / "existing.wav", wav, mono, 16);
    // Plain text under audio and preset names. Some of these serve as inputs that cannot be
    // decoded, the others as existing outputs whose text must still be there after the refusal.
    for (const auto* name : { "existing.flac", "existing.aiff", "existing.mp3", "notaudio.wav", "notxml.fxp" })
        std::ofstream (dir / name) << "not what the name says";
    writeAudio (dir / "three.wav", wav, testSignal (3, 1000, 0.5f), 16);
    // Float files whose samples are NaN or infinite, past the first block.
    for (const auto& [name, bad] : { std::pair { "nan.wav", std::numeric_limits<float>::quiet_NaN() },
                                     std::pair { "inf.wav", std::numeric_limits<float>::infinity() },
                                     std::pair { "-inf.wav", -std::numeric_limits<float>::infinity() } })
    {
        auto audio = testSignal (2, 3000, 0.5f);
        // Only the second channel is bad, and only at sample 2000, which lies in the fourth block
        // of 512 (1536 to 2047). A check of the first block or the first channel alone would miss
        // it.
        audio.setSample (1, 2000, bad);
        writeAudio (dir / name, wav, audio, 32);
    }
    // 8-bit WAVs of more channels than a 16-bit signed count holds: one
    // frame each, the channel count as the header gives it.
    for (const int channels : { 32768, 65535 })
    {
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the format
        // chunk with its header, 8 for the data header and one byte per channel. For 32768
        // channels that is 32804, in a file of 32812 bytes.
        header.writeInt (4 + 24 + 8 + channels);
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);
        // The stream writes signed shorts, so the count goes through uint16_t to keep its bit
        // pattern: 32768 is written as the bytes 00 80 and 65535 as FF FF. Read back as signed
        // they would be -32768 and -1.
        header.writeShort (static_cast<short> (static_cast<uint16_t> (channels)));
        header.writeInt (8000);
        header.writeInt (8000 * channels);
        // Bytes per frame, equal to the channel count because each sample is one byte. The byte
        // rate above is this times 8000 frames per second.
        header.writeShort (static_cast<short> (static_cast<uint16_t> (channels)));
        header.writeShort (8);
        header.write ("data", 4);
        header.writeInt (channels);
        std::ofstream file (dir / ("wide-" + std::to_string (channels) + ".wav"), std::ios::binary);
        file.write (static_cast<const char*> (header.getData()), static_cast<std::streamsize> (header.getDataSize()));
        // One byte per channel makes exactly one frame. 8-bit WAV samples are unsigned, so 0x80 is
        // the middle value, silence.
        file << std::string (static_cast<size_t> (channels), '\x80');
    }
    fs::create_directory (dir / "folder.wav");
    // A second name for the input. The table uses it once as the output and once as the input, so
    // comparing path strings would not be enough to notice that both are one file.
    fs::create_symlink (dir / "in.wav", dir / "link.wav");

    const auto in = path ("in.wav");
    const auto out = path ("existing.wav");
    // The message may stand anywhere in the error line. The table expects exit code 2 for what is
    // wrong with the command line, a missing preset file included, and 1 for an input, output or
    // preset file that turns out to be unusable.
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases {
        { {}, 2, "needs an INPUT and an OUTPUT file" },
        { { in }, 2, "needs an INPUT and an OUTPUT file" },
        { { in, out, path ("third.wav") }, 2, "too many files" },
        { { "--frobnicate", in, out }, 2, "unknown option \"--frobnicate\"" },
        { { in, out, "--tone" }, 2, "--tone needs a value" },
        { { "--tone", "2.5", in, out }, 2, "--tone 2.5 is outside 1 to 2" },
        { { "--power", "0.99", in, out }, 2, "--power 0.99 is outside 1 to 2" },
        { { "--in", "-0.1", in, out }, 2, "--in -0.1 is outside 0 to 5" },
        { { "--out", "5.01", in, out }, 2, "--out 5.01 is outside 0 to 5" },
        { { "--tone", "abc", in, out }, 2, "--tone \"abc\" is not a number" },
        { { "--out", "nan", in, out }, 2, "--out \"nan\" is not a number" },
        { { "--tone", "inf", in, out }, 2, "--tone \"inf\" is not a number" },
        { { "--in=-Infinity", in, out }, 2, "--in \"-Infinity\" is not a number" },
        { { "--power", "1e400", in, out }, 2, "--power \"1e400\" is not a number" },
        { { "--mode", "fuzz", in, out }, 2, "--mode \"fuzz\" is not one of crunch, potato, hiss" },
        { { "--block", "0", in, out }, 2, "--block \"0\" is not a whole number from 1 to 65536" },
        { { "--block", "-5", in, out }, 2, "is not a whole number" },
        { { "--block", "12x", in, out }, 2, "is not a whole number" },
        { { "--block", "65537", in, out }, 2, "is not a whole number" },
        { { "--format", "8", in, out }, 2, "--format \"8\" is not 16, 24 or 32" },
        { { "--format", "32", in, path ("existing.flac") }, 2, "FLAC cannot store 32-bit float samples" },
        { { "--format", "32", in, path ("existing.aiff") }, 2, "AIFF cannot store 32-bit float samples" },
        { { in, path ("existing.mp3") }, 2, "cannot write \".mp3\" files" },
        { { "--bypass=1", in, out }, 2, "--bypass takes no value" },
        { { "--preset", "Nope", in, out }, 2, "no preset named \"Nope\"" },
        { { "--preset", "../render/in", in, out }, 2, "no preset named" },
        { { "--preset-file", path ("missing.fxp"), in, out }, 2, "no preset file" },
        { { "--preset-file", path ("notxml.fxp"), in, out }, 1, "is not a readable Snarlix preset" },
        { { "--preset", "A", "--preset-file", path ("notxml.fxp"), in, out }, 2, "either --preset or --preset-file" },
        { { path ("missing.wav"), out }, 1, "no such file" },
        { { path ("folder.wav"), out }, 1, "it is a folder" },
        { { path ("notaudio.wav"), out }, 1, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { path ("three.wav"), out }, 1, "has 3 channels; only mono and stereo" },
        { { path ("wide-32768.wav"), out }, 1, "has 32768 channels; only mono and stereo" },
        { { path ("wide-65535.wav"), out }, 1, "has 65535 channels; only mono and stereo" },
        { { path ("nan.wav"), out }, 1, "\"" + path ("nan.wav") + "\": it holds samples that are no finite number" },
        { { path ("inf.wav"), out }, 1, "it holds samples that are no finite number" },
        { { path ("-inf.wav"), out }, 1, "it holds samples that are no finite number" },
        { { in, in }, 2, "is the INPUT file itself" },
        { { in, (dir / "." / "sub" / ".." / "in.wav").string() }, 2, "is the INPUT file itself" },
        { { in, path ("link.wav") }, 2, "is the INPUT file itself" },
        { { path ("link.wav"), in }, 2, "is the INPUT file itself" },
        { { in, path ("no-such-folder/out.wav") }, 1, "its folder does not exist" },
        { { in, path ("folder.wav") }, 1, "it is a folder" },
        // Names are echoed with their control characters escaped, so the
        // message stays one line and cannot drive the terminal.
        { { path ("bad\nname\x1b[2J.wav"), out }, 1, "bad\\nname\\x1b[2J.wav\": no such file" },
        { { "--mode", "a\tb\x7f", in, out }, 2, "--mode \"a\\tb\\x7f\" is not one of" },
    };

    // The path through "sub/.." resolves only if that folder exists. It is made before the
    // snapshot so that it counts as part of the unchanged state.
    fs::create_directory (dir / "sub");
    // One snapshot serves all cases. A refused run may neither add a file, such as third.wav, nor
    // change existing.wav, so each case must leave the folder exactly like this.
    const auto before = snapshot (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.args));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_EQ (run.out, "");
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test. The same idiom is used for prefixes further down.
        EXPECT_EQ (run.err.rfind ("snarlix-render: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ (snapshot (dir), before);
    }
}

// Only the usage line and one option are looked for in the help, so its wording can change freely.
// The version must match in full, built from the same constant the test is compiled with.
TEST_F (RenderTool, HelpAndVersionGoToStandardOutput)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("Usage: snarlix-render [options] INPUT OUTPUT"), std::string::npos);
    EXPECT_NE (help.out.find ("--preset-file PATH"), std::string::npos);
    EXPECT_EQ (help.err, "");

    const auto version = runTool ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.out, std::string ("snarlix-render ") + Snarlix::versionString + "\n");
}

// "-" stands for standard input and output, through a shell's redirections
// as a user types them; the files they pass through leave nothing behind.
TEST_F (RenderTool, StandardInputAndOutputStandForFiles)
{
    using namespace ParamIDs;
    // Handed to the tool as TMPDIR. Nothing else writes here, so anything found after a run was
    // left by the tool.
    const auto temporary = dir / "tmp";
    fs::create_directories (temporary);
    std::ofstream (dir / "not-audio.txt") << "no audio here\n";

    struct Case
    {
        std::string command; // run by sh in the test's folder, the tool as $0
        int exitCode;
        std::string error; // the start of the one line on stderr, or ""
    };
    const std::vector<Case> cases {
        { "\"$0\" --mode hiss --power 1.5 - out.wav < in.wav", 0, "" },
        { "\"$0\" --mode hiss --power 1.5 in.wav - > out.wav", 0, "" },
        { "cat in.wav | \"$0\" --mode hiss --power 1.5 - - > out.wav", 0, "" },
        { "\"$0\" - out.wav < not-audio.txt", 1, "snarlix-render: cannot read standard input: " },
        { "\"$0\" --format 32 - out.aiff < in.wav", 2, "snarlix-render: AIFF cannot store 32-bit float" },
    };
    const Settings hiss { { mode, 2.0f }, { power, 1.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        // A result of the previous case would otherwise satisfy the comparison below even if this
        // run wrote nothing. Removing a file that is not there is no error.
        fs::remove (dir / "out.wav");
        // Two shells are nested. The outer one receives the folder as $1, the temporary folder as
        // $2 and the tool as $3, and starts an inner one whose $0 is the tool, so "$0" in a
        // command runs it. The command is placed between single quotes and so must not contain
        // any. In a pipeline the exit code is that of the last command, which is the tool.
        const auto run = ToolRun::runProgram ("/bin/sh", { "-c", "cd \"$1\" && TMPDIR=\"$2\" exec sh -c '" + c.command + "' \"$3\"", "sh",
                                                           dir.string(), temporary.string(), SNARLIX_RENDER_PATH });
        ASSERT_FALSE (run.hung);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0)
        {
            EXPECT_EQ (run.err, "");
            EXPECT_TRUE (bitIdentical (processInProcess (stereo, hiss, 512), readAudio (dir / "out.wav").audio));
        }
        else
        {
            EXPECT_EQ (run.err.rfind (c.error, 0), 0u) << run.err;
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_TRUE (fs::is_empty (temporary)) << "a temporary folder is left";
    }
}

TEST_F (RenderTool, PresetsLoadThroughThePluginsOwnPath)
{
    using namespace ParamIDs;
    const Settings preset { { mode, 1.0f }, { tone, 1.8f }, { power, 1.25f }, { inGain, 2.0f }, { outGain, 0.75f } };
    {
        SnarlixAudioProcessor processor;
        for (const auto& [id, value] : preset)
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            // The host-facing setter takes a value normalised to 0 to 1, so the raw value is
            // converted through the parameter's own range first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.getPresetManager().savePreset ("Fat Lead");
    }
    const auto saved = Service::PresetManager::fileForPreset ("Fat Lead");
    ASSERT_TRUE (saved.existsAsFile());
    // The copy lies outside the preset folder and has another name, so it can be found only
    // through the path given to --preset-file.
    ASSERT_TRUE (saved.copyFileTo (juce::File (path ("elsewhere.fxp"))));

    // Expected result of options given next to a preset. The appended pairs are set last, so the
    // output gain goes from 0.75 to 0.25 and the mode from 1 to 2, while the other values stay
    // those of the preset.
    auto overridden = preset;
    overridden.push_back ({ outGain, 0.25f });
    overridden.push_back ({ mode, 2.0f });

    const std::vector<std::pair<std::vector<std::string>, Settings>> cases {
        { { "--preset", "Fat Lead" }, preset },
        { { "--preset", "fat LEAD" }, preset }, // letter case ignored, as in the preset list
        { { "--preset-file", path ("elsewhere.fxp") }, preset },
        { { "--preset", "Fat Lead", "--out", "0.25", "--mode", "hiss" }, overridden },
    };
    for (const auto& [options, settings] : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (options));
        auto args = options;
        args.push_back (path ("in.wav"));
        args.push_back (path ("out.wav"));
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (bitIdentical (processInProcess (stereo, settings, 512), readAudio (dir / "out.wav").audio));
    }
}

TEST_F (RenderTool, ReadsAndWritesEveryFormatKeepingRateAndLength)
{
    // Bypassed, the output is the decoded input itself, whatever the input
    // format; a 44.1 kHz input stays at 44.1 kHz.
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // The integer formats cannot hold the signal's peaks above 1.0, and Ogg Vorbis is lossy. The
    // loop therefore compares with what each file decodes to and not with the buffers it was
    // written from.
    writeAudio (dir / "in.aiff", aiff, stereo, 24, 44100.0);
    writeAudio (dir / "in.flac", flac, mono, 16, 44100.0);
    writeAudio (dir / "in.ogg", ogg, stereo, 32, 44100.0, 4);

    for (const auto* name : { "in.aiff", "in.flac", "in.ogg" })
    {
        SCOPED_TRACE (name);
        const auto run = runTool ({ "--bypass", path (name), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto decoded = readAudio (dir / name);
        const auto rendered = readAudio (dir / "out.wav");
        EXPECT_EQ (rendered.rate, 44100.0);
        EXPECT_TRUE (bitIdentical (decoded.audio, rendered.audio));
    }

    // Integer outputs hold the engine's samples to within their step.
    const auto reference = processInProcess (stereo, {}, 512);
    struct Output
    {
        std::string name;
        std::vector<std::string> options;
        int bits;
    };
    // The entries without options pin the default depth for AIFF and FLAC at 24 bits, in contrast
    // to the 32-bit float that a WAV output gets.
    for (const auto& o : std::vector<Output> { { "out16.wav", { "--format", "16" }, 16 },
                                               { "out24.wav", { "--format", "24" }, 24 },
                                               { "out.aiff", {}, 24 },
                                               { "out.aif", { "--format", "16" }, 16 },
                                               { "out.flac", {}, 24 },
                                               { "out16.flac", { "--format", "16" }, 16 } })
    {
        SCOPED_TRACE (o.name);
        auto args = o.options;
        args.push_back (path ("in.wav"));
        args.push_back (path (o.name));
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto rendered = readAudio (dir / o.name);
        EXPECT_EQ (rendered.bits, o.bits);
        EXPECT_EQ (rendered.rate, sampleRate);
        // Both size checks are ASSERTs because the loop below reads the two buffers with the same
        // indices and would run past a shorter one.
        ASSERT_EQ (rendered.audio.getNumChannels(), 2);
        ASSERT_EQ (rendered.audio.getNumSamples(), reference.getNumSamples());
        // The distance between neighbouring integer values: 1/32768 for 16 bits and 1/8388608 for
        // 24. The bound also needs a reference within full scale, as a sample of 1.1 would be
        // stored as about 1 and miss by 0.1.
        const float step = 1.0f / static_cast<float> (1 << (o.bits - 1));
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rendered.audio.getSample (ch, i) - reference.getSample (ch, i)));
        EXPECT_LE (worst, step);
    }
}

TEST_F (RenderTool, InterruptedRunLeavesTheOldOutputAndNoTemporaryFile)
{
    // Long enough, at one sample per block, to be caught in the middle.
    juce::WavAudioFormat wav;
    // 20 seconds at one sample per block make 960000 blocks, against 1875 at the default block
    // size.
    writeAudio (dir / "long.wav", wav, testSignal (2, 48000 * 20, 1.0f), 16);
    writeAudio (dir / "existing.wav", wav, mono, 16);
    const auto before = snapshot (dir);
    // The captured output goes to the parent folder, since files inside the render folder would
    // show up in its snapshots.
    const fs::path home = std::getenv ("SNARLIX_TEST_HOME");

    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber);
        const pid_t pid = ToolRun::start ({ "--mode", "hiss", "--block", "1", path ("long.wav"), path ("existing.wav") },
                                          home / "tool.stdout", home / "tool.stderr");

        bool sawTemporary = false;
        // Waits for the tool to have begun writing, for at least 10 seconds (2000 tries of 5 ms).
        // The signal is sent even if no temporary file appeared, so that the run ends early in
        // that case too.
        for (int tries = 0; tries < 2000 && ! sawTemporary; ++tries)
        {
            for (const auto& entry : fs::directory_iterator (dir))
                sawTemporary = sawTemporary || entry.path().filename().string().rfind (".existing.wav.part-", 0) == 0;
            if (! sawTemporary)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ::kill (pid, signalNumber);
        const auto run = ToolRun::finish (pid, home / "tool.stdout", home / "tool.stderr");

        EXPECT_TRUE (sawTemporary);
        // The process must end by the signal itself and not through an ordinary exit code, which
        // lets a calling shell see that it was interrupted.
        EXPECT_EQ (run.signal, signalNumber) << "exit code " << run.exitCode;
        EXPECT_EQ (snapshot (dir), before);
    }

    // Uninterrupted, the same run replaces the old output and, with stderr
    // not a terminal, prints no progress bar.
    const auto run = runTool ({ path ("long.wav"), path ("existing.wav") });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.err, "");
    // The old output had 12345 samples, so this length shows that it was replaced. The file count
    // stays the same because the new output takes over the old name.
    EXPECT_EQ (readAudio (dir / "existing.wav").audio.getNumSamples(), 48000 * 20);
    EXPECT_EQ (snapshot (dir).size(), before.size());
}

TEST_F (RenderTool, ShowsProgressOnlyOnATerminalAndOnlyForLongInputs)
{
    juce::WavAudioFormat wav;
    writeAudio (dir / "six-seconds.wav", wav, testSignal (2, 48000 * 6, 0.5f), 16);

    // Everything the tool writes to a pseudo-terminal standing in for stderr.
    const auto onTerminal = [] (const std::string& input, const std::string& output)
    {
        int master = -1;
        // The child gets the pseudo-terminal as its standard input, output and error; the parent
        // reads all of it through master.
        const pid_t pid = forkpty (&master, nullptr, nullptr, nullptr);
        if (pid == 0)
        {
            ::execl (SNARLIX_RENDER_PATH, SNARLIX_RENDER_PATH, input.c_str(), output.c_str(), static_cast<char*> (nullptr));
            // Reached only if the tool could not be started. _exit skips the exit handlers and
            // buffered output that the forked copy of the test program inherited, and 127 makes
            // the status check below fail.
            _exit (127);
        }
        std::string seen;
        char chunk[4096];
        // The output is drained before waiting for the child, which could otherwise block on a
        // full terminal buffer while the parent waits for it. On Linux a read fails once the
        // child's side is closed, so an error ends the loop just like the end of a file.
        for (ssize_t got; (got = ::read (master, chunk, sizeof (chunk))) > 0;)
            seen.append (chunk, static_cast<size_t> (got));
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (master);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << seen;
        return seen;
    };

    const auto longRun = onTerminal (path ("six-seconds.wav"), path ("out.wav"));
    EXPECT_NE (longRun.find ("rendering ["), std::string::npos) << longRun;
    EXPECT_NE (longRun.find ("] 100%"), std::string::npos) << longRun;

    // This input lasts about one second (48077 samples at 48 kHz), against six for the one above.
    const auto shortRun = onTerminal (path ("in.wav"), path ("out.wav"));
    EXPECT_EQ (shortRun.find ("rendering"), std::string::npos) << shortRun;
}

namespace
{
// Every hostile input must be refused within these: a hang, a blow-up of
// memory or a crash fails the case instead of the machine.
ToolRun::Limits hostileLimits()
{
    ToolRun::Limits limits;
    limits.time = std::chrono::seconds (30);
    // 512 shifted left by 20 bits is 536870912 bytes, or 512 MiB. It bounds address space and not
    // memory in use, so one huge allocation fails even if it is never touched.
    limits.addressSpace = std::size_t (512) << 20;
    return limits;
}

// Checks a refusal with exit code 1; the command-line errors with code 2 do not fit here. The
// message and the detail are looked for separately in the error text, and an empty detail is found
// in any string, so leaving it out adds no condition.
void expectOneLineRefusal (const ToolRun::Result& run, const std::string& message, const std::string& detail = {})
{
    EXPECT_NE (run.err.find (detail), std::string::npos) << run.err;
    EXPECT_FALSE (run.hung) << "killed after the time limit";
    EXPECT_EQ (run.signal, 0);
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.err.rfind ("snarlix-render: ", 0), 0u) << run.err;
    EXPECT_NE (run.err.find (message), std::string::npos) << run.err;
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}
} // namespace

TEST_F (RenderTool, HostileInputsAreRefusedInBoundsAndLeaveTheOutputAlone)
{
    juce::WavAudioFormat wav;
    writeAudio (dir / "existing.wav", wav, mono, 16);

    for (const auto& c : HostileAudio::hostileCases())
    {
        SCOPED_TRACE (c.name);
        // The temporary stream is closed at the end of the statement, so all bytes are in the file
        // before the tool starts.
        std::ofstream (dir / c.name, std::ios::binary) << c.bytes;
        const auto before = snapshot (dir);
        expectOneLineRefusal (ToolRun::run ({ path (c.name), path ("existing.wav") }, hostileLimits()), "cannot read \"" + path (c.name) + "\": ", c.message);
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both maps, whole audio
        // files included, when they differ.
        EXPECT_TRUE (snapshot (dir) == before) << "the folder changed";
        fs::remove (dir / c.name);
    }

    // What is no regular file is never opened: a FIFO would block the
    // open, a device would never end. Nor is a result renamed over one.
    ASSERT_EQ (::mkfifo ((dir / "fifo.wav").c_str(), 0644), 0);
    // Both names end in a known audio extension, so the refusal cannot come from the name and has
    // to come from what the link points to.
    fs::create_symlink ("/dev/zero", dir / "zero.wav");
    fs::create_symlink ("/dev/urandom", dir / "urandom.flac");
    const auto before = snapshot (dir);
    // The last entry uses the FIFO as the output. If a result took its place, the snapshot would
    // hold audio bytes instead of the placeholder and differ.
    const std::vector<std::pair<std::vector<std::string>, std::string>> specials {
        { { path ("fifo.wav"), path ("existing.wav") }, "cannot read \"" + path ("fifo.wav") + "\": it is not a regular file" },
        { { path ("zero.wav"), path ("existing.wav") }, "it is not a regular file" },
        { { path ("urandom.flac"), path ("existing.wav") }, "it is not a regular file" },
        { { path ("in.wav"), path ("fifo.wav") }, "cannot write \"" + path ("fifo.wav") + "\": it is not a regular file" },
    };
    for (const auto& [args, message] : specials)
    {
        SCOPED_TRACE (::testing::PrintToString (args));
        expectOneLineRefusal (ToolRun::run (args, hostileLimits()), message);
        EXPECT_TRUE (snapshot (dir) == before) << "the folder changed";
    }
}

TEST_F (RenderTool, EveryLayoutTheReaderTakesRendersAsJuceDecodesIt)
{
    // Bypassed, the output is the input as JUCE's own reader decodes the
    // whole file, metadata chunks and all: the checks and the canonical
    // header in front of the samples change no sample.
    for (const auto& c : HostileAudio::goodCases())
    {
        SCOPED_TRACE (c.name);
        std::ofstream (dir / c.name, std::ios::binary) << c.bytes;
        const auto run = ToolRun::run ({ "--bypass", path (c.name), path ("out.wav") }, hostileLimits());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err, "");
        const auto decoded = readAudio (dir / c.name);
        const auto rendered = readAudio (dir / "out.wav");
        // A file that readAudio cannot decode gives an empty buffer, and two empty buffers could
        // compare as equal. This makes sure that there are samples to compare.
        ASSERT_GT (decoded.audio.getNumSamples(), 0);
        EXPECT_EQ (rendered.rate, decoded.rate);
        EXPECT_TRUE (bitIdentical (decoded.audio, rendered.audio));
        fs::remove (dir / c.name);
    }
}

TEST_F (RenderTool, AFullDiskFailsTheRunAndKeepsTheOldOutput)
{
    // A file-size limit makes writes past it fail as on a full disk; the
    // writers put their last buffer out only when they are closed.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    for (const auto* name : { "complete.wav", "complete.flac" })
        ASSERT_EQ (runTool ({ path ("in.wav"), path (name) }).exitCode, 0);
    // Sizes of complete outputs, from runs without a file-size limit. The limits below derive from
    // them: the 48077 stereo frames take 384616 bytes as 32-bit float, plus the header, so half of
    // that stops the run midway and one byte less than the whole only at the very end.
    const auto wavSize = static_cast<std::size_t> (fs::file_size (dir / "complete.wav"));
    const auto flacSize = static_cast<std::size_t> (fs::file_size (dir / "complete.flac"));
    writeAudio (dir / "existing.wav", wav, mono, 16);
    writeAudio (dir / "existing.flac", flac, mono, 16);

    // The limit is in bytes, and "fits" says whether the complete output stays within it. A limit
    // of exactly the full size must still succeed.
    struct Case
    {
        const char* output;
        std::size_t limit;
        bool fits;
    };
    for (const auto& c : std::vector<Case> { { "existing.wav", wavSize - 1, false },
                                             { "existing.wav", wavSize / 2, false },
                                             // (stderr is a file too, under the same limit)
                                             { "existing.wav", 4096, false },
                                             { "existing.flac", flacSize - 1, false },
                                             { "existing.wav", wavSize, true },
                                             { "existing.flac", flacSize, true } })
    {
        SCOPED_TRACE (std::string (c.output) + " limited to " + std::to_string (c.limit));
        // Taken anew for each case, because the cases that fit replace an existing output.
        const auto before = snapshot (dir);
        auto limits = hostileLimits();
        limits.fileSize = c.limit;
        const auto run = ToolRun::run ({ path ("in.wav"), path (c.output) }, limits);
        if (c.fits)
        {
            EXPECT_EQ (run.exitCode, 0) << run.err;
            // The extension picks the matching complete file, so existing.flac is compared with
            // complete.flac. Comparing bytes works because the same input and options must give
            // the same file.
            EXPECT_TRUE (slurp (dir / c.output) == slurp (dir / (std::string ("complete") + fs::path (c.output).extension().string()))) << "not the complete file";
            continue;
        }
        expectOneLineRefusal (run, "cannot write \"" + path (c.output) + "\": ");
        EXPECT_TRUE (snapshot (dir) == before) << "the folder changed";
    }
}

// Every name the file system takes for the output is written, up to its
// longest (255 bytes), whatever the characters; the temporary file beside
// it is cut to fit, and none is left behind.
TEST_F (RenderTool, OutputNamesUpToTheFileSystemsLimitAreWritten)
{
    // One character of two bytes in UTF-8. The file system's limit counts bytes, so a name of
    // these reaches it with half as many characters.
    const std::string e_acute = "\xc3\xa9";
    std::vector<std::string> names;
    // The four bytes of ".wav" are part of each length. The temporary name adds a leading dot and
    // ".part-", 7 bytes before its own ending: a 240-byte name leaves 8 for that ending, while 251
    // would already give 258, more than 255.
    for (const size_t length : { 240u, 251u, 255u })
        names.push_back (std::string (length - 4, 'o') + ".wav");
    names.push_back ([&]
                     {
        std::string name;
        // Adds a character as long as it and ".wav" still fit. The loop stops at 250 bytes, 125
        // characters, which gives a name of 254 bytes; one more character would make 256.
        // Shortening such a name at an odd byte would split a character.
        while (name.size() + e_acute.size() + 4 <= 255)
            name += e_acute;
        return name + ".wav"; }());

    for (const auto& name : names)
    {
        SCOPED_TRACE (std::to_string (name.size()) + " bytes");
        const auto run = runTool ({ path ("mono.wav"), path (name) });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (bitIdentical (processInProcess (mono, {}, 512), readAudio (dir / name).audio));
        EXPECT_EQ (snapshot (dir).size(), 3u) << "a temporary file was left behind";
        fs::remove (dir / name);
    }

    // One byte more is the file system's refusal, said in one line.
    const auto run = runTool ({ path ("mono.wav"), path (std::string (252, 'o') + ".wav") });
    // 252 letters and ".wav" make 256 bytes. The refusal has exit code 1, like other outputs that
    // cannot be written, and leaves only the two inputs in the folder.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ (snapshot (dir).size(), 2u);
}
