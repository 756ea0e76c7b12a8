// snarlix-render.exe on Windows: good and bad command lines, file names
// that differ only in letter case, replacing an existing OUTPUT, device
// names, and the table of hostile audio inputs.

#include <gtest/gtest.h>

#include "HostileAudio.h"
#include "TestHelpers.h"
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace TestHelpers;

namespace
{
// Runs the renderer executable as a child process on files in a temporary folder, then judges it
// by exit code, printed message and the files left behind. The tests share one fixture, which
// writes a known in.wav before each test and removes the folder afterwards. Ordinary runs go
// through runTool, which collects the output as one string; the hostile-input and device-name
// tests use ToolRun::run, which adds a time limit and gives the error text separately. Rendered
// audio is read back and compared bit for bit, and counting the folder's entries shows whether a
// refused run wrote something.
struct Run
{
    // Stays -1 when the tool cannot be started, which matches none of the exit codes 0, 1 and 2
    // that the tests expect.
    int exitCode = -1;
    juce::String output;
};

Run runTool (const juce::StringArray& args)
{
    juce::StringArray command (SNARLIX_RENDER_EXE);
    command.addArray (args);
    juce::ChildProcess tool;
    if (! tool.start (command))
        return {};
    Run run;
    // Reading comes before waiting: a tool that fills the pipe stops until someone empties it, so
    // waiting first could hold up both sides. By default juce::ChildProcess captures stdout and
    // stderr together, so error lines land here too.
    run.output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    run.exitCode = (int) tool.getExitCode();
    return run;
}

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // its folder.
        ASSERT_TRUE (folder.createDirectory());
        // Stereo, loud enough to clip, a different shape per channel.
        input = juce::AudioBuffer<float> (2, 3000);
        // 3000 frames are not a multiple of the 512-frame block used below, so the last block is a
        // short one: five full blocks make 2560 frames and 440 remain.
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            input.setSample (0, i, 1.8f * std::sin (0.01f * (float) i));
            input.setSample (1, i, -0.7f * std::cos (0.023f * (float) i));
        }
        writeWav (path ("in.wav"), input);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // Returns void because the ASSERT macros need it. A failed ASSERT therefore leaves this helper
    // but does not stop the test that called it.
    static void writeWav (const juce::String& file, const juce::AudioBuffer<float>& audio)
    {
        // JUCE opens an existing file for appending, so without this the new WAV would land behind
        // the old contents.
        juce::File (file).deleteFile();
        std::unique_ptr<juce::OutputStream> stream (juce::File (file).createOutputStream().release());
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        // At 32 bits JUCE's WAV writer stores floats, so the peaks of 1.8 reach the tool
        // unclipped.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Once created, the writer owns the stream, and keeping it here as well would delete it
        // twice. The release waits until the check above has passed, because a failed
        // createWriterFor leaves the stream with the caller.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // Gives an empty buffer when the file is missing or cannot be decoded, so callers notice
    // through the channel or sample count.
    static juce::AudioBuffer<float> readWav (const juce::String& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (file)));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("snarlix-render-test");
    juce::AudioBuffer<float> input;
};
} // namespace

TEST_F (RenderTool, RendersWhatTheProcessorPlaysBitForBit)
{
    // A stale OUTPUT is replaced, not refused: Windows' rename() would fail.
    ASSERT_TRUE (juce::File (path ("out.wav")).replaceWithText ("stale"));
    const auto run = runTool ({ "--mode", "potato", "--tone", "1.6", "--power", "1.3", "--in", "2", path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "");

    SnarlixAudioProcessor p;
    // The raw value 1 is potato's position, counted from zero, in the list crunch, potato, hiss
    // that the tool prints.
    setRaw (p, ParamIDs::mode, 1.0f);
    setRaw (p, ParamIDs::tone, 1.6f);
    setRaw (p, ParamIDs::power, 1.3f);
    setRaw (p, ParamIDs::inGain, 2.0f);
    auto expected = input;
    p.prepareToPlay (48000.0, 512);
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        // The block refers to the memory of expected from frame start on instead of copying it, so
        // processing it changes expected in place. The final round has start 2560 and takes 440
        // frames.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, std::min (512, expected.getNumSamples() - start));
        process (p, block);
    }

    const auto rendered = readWav (path ("out.wav"));
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (rendered.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) expected.getNumSamples()), 0) << ch;
    // The two entries are in.wav and out.wav; a third would be a leftover of the replacement.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
}

// Each case must print a single line and leave in.wav as the folder's one entry. The table expects
// exit code 2 for a faulty command line and 1 for an input that cannot be read.
TEST_F (RenderTool, BadCommandLinesStopWithOneLineAndWriteNothing)
{
    const auto in = path ("in.wav");
    const auto out = path ("out.wav");
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases {
        { { "--mode", "fuzz", in, out }, 2, "--mode \"fuzz\" is not one of crunch, potato, hiss" },
        { { "--tone", "2.5", in, out }, 2, "--tone 2.5 is outside 1 to 2" },
        { { "--preset", "Nope", in, out }, 2, "no preset named \"Nope\"" },
        // FLAC is left out of the Windows build.
        { { in, path ("out.flac") }, 2, "OUTPUT must end in .wav, .aiff or .aif" },
        { { "--format", "32", in, path ("out.aiff") }, 2, "AIFF cannot store 32-bit float samples" },
        // Windows file names ignore letter case: this is the input itself.
        { { in, path ("IN.WAV") }, 2, "is the INPUT file itself" },
        { { path ("missing.wav"), out }, 1, "cannot read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd());
        // This may be an EXPECT although lines[0] follows: juce::StringArray returns an empty
        // string for an index out of range, so a silent tool fails the checks below without a
        // crash.
        EXPECT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (lines[0].startsWith ("snarlix-render: ")) << run.output;
        EXPECT_TRUE (lines[0].contains (c.message)) << run.output;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
    // Guards the IN.WAV case above all: had the tool written to that name, the input would have
    // been replaced.
    EXPECT_EQ (readWav (in).getNumSamples(), input.getNumSamples());
}

TEST_F (RenderTool, HelpAndVersion)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("INPUT: WAV or AIFF")) << help.output;
    const auto version = runTool ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trimEnd(), "snarlix-render 1.1");
}

namespace
{
// A run that must end in one line on its own, within the time limit (Wine
// has no address-space limit to set; the time limit stands in for it).
void expectOneLine (const ToolRun::Result& run, int exitCode, const juce::String& message)
{
    EXPECT_FALSE (run.hung) << "killed after the time limit";
    EXPECT_EQ (run.exitCode, exitCode) << run.err;
    // The closing newline is trimmed first, so that the count covers lines with text and blank
    // lines between them.
    const auto lines = juce::StringArray::fromLines (juce::String (run.err).trimEnd());
    EXPECT_EQ (lines.size(), 1) << run.err;
    EXPECT_TRUE (lines[0].startsWith ("snarlix-render: ")) << run.err;
    EXPECT_TRUE (lines[0].contains (message)) << run.err << "\nwanted: " << message;
}

std::string utf8 (const juce::String& s)
{
    return s.toStdString();
}
} // namespace

// Each hostile file is rendered onto an OUTPUT that already exists. The run must fail with exit
// code 1 and leave that OUTPUT identical byte for byte.
TEST_F (RenderTool, HostileInputsAreRefusedInTimeAndLeaveTheOutputAlone)
{
    writeWav (path ("existing.wav"), input);
    juce::MemoryBlock existing;
    ASSERT_TRUE (juce::File (path ("existing.wav")).loadFileAsData (existing));
    const ToolRun::Limits limits { std::chrono::seconds (30) };

    for (const auto& c : HostileAudio::hostileCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name.c_str());
        // (replaceWithData deletes the file when given no bytes)
        ASSERT_TRUE (c.bytes.empty() ? file.create().wasOk() : file.replaceWithData (c.bytes.data(), c.bytes.size()));
        expectOneLine (ToolRun::run ({ utf8 (file.getFullPathName()), utf8 (path ("existing.wav")) }, limits), 1, c.message);
        juce::MemoryBlock after;
        EXPECT_TRUE (juce::File (path ("existing.wav")).loadFileAsData (after));
        EXPECT_TRUE (after == existing);
        // Three entries are in.wav, existing.wav and the hostile file, which is deleted at the end
        // of each round to keep the count the same.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
        // The count above skips hidden files, so names that begin with a dot get their own search.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << "a temporary file was left";
        ASSERT_TRUE (file.deleteFile());
    }
}

// JUCE's decoding of the source serves as the reference, so --bypass has to carry the samples
// through without changing a bit. out.wav stays between rounds and is replaced by the next one.
TEST_F (RenderTool, EveryLayoutTheReaderTakesRendersAsJuceDecodesIt)
{
    const ToolRun::Limits limits { std::chrono::seconds (30) };
    for (const auto& c : HostileAudio::goodCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name.c_str());
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto run = ToolRun::run ({ "--bypass", utf8 (file.getFullPathName()), utf8 (path ("out.wav")) }, limits);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto decoded = readWav (file.getFullPathName());
        const auto rendered = readWav (path ("out.wav"));
        // Without this, two files that both failed to decode would compare as equal, since memcmp
        // over zero bytes returns 0.
        ASSERT_GT (decoded.getNumSamples(), 0);
        ASSERT_EQ (rendered.getNumChannels(), decoded.getNumChannels());
        ASSERT_EQ (rendered.getNumSamples(), decoded.getNumSamples());
        for (int ch = 0; ch < decoded.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (rendered.getReadPointer (ch), decoded.getReadPointer (ch), sizeof (float) * (size_t) decoded.getNumSamples()), 0) << ch;
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (RenderTool, DeviceNamesAreRefusedBeforeAnythingIsOpened)
{
    // Opening COM1 or AUX blocks; CON as OUTPUT would take the whole
    // render and then fail. Any extension and letter case name the device.
    const auto in = utf8 (path ("in.wav"));
    const auto out = utf8 (path ("out.wav"));
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Device names given as presets are expected to end with exit code 2, those given as INPUT or
    // OUTPUT with 1. The rows vary letter case (aux), extension (Lpt9.old), a leading folder
    // (com3.fxp) and a space before the dot (prn .wav).
    const std::vector<Case> cases {
        { { "--preset", "COM1", in, out }, 2, "no preset named \"COM1\": it is a Windows device name" },
        { { "--preset", "aux", in, out }, 2, "it is a Windows device name" },
        { { "--preset", "Lpt9.old", in, out }, 2, "it is a Windows device name" },
        { { "--preset-file", "NUL", in, out }, 2, "no preset file \"NUL\": it is a Windows device name" },
        { { "--preset-file", utf8 (path ("com3.fxp")), in, out }, 2, "it is a Windows device name" },
        { { in, utf8 (path ("CON.wav")) }, 1, "cannot write" },
        { { in, utf8 (path ("prn .wav")) }, 1, "it is a Windows device name" },
        { { utf8 (path ("nul.wav")), out }, 1, "cannot read" },
        { { "\\\\.\\COM1", out }, 1, "it is a Windows device name" },
        // Control characters in a name are shown escaped, on one line.
        { { "--mode", "a\nb\x1b[31m", in, out }, 2, "--mode \"a\\nb\\x1b[31m\" is not one of" },
    };
    const ToolRun::Limits limits { std::chrono::seconds (30) };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.args));
        expectOneLine (ToolRun::run (c.args, limits), c.exitCode, c.message);
        // One entry, in.wav, shows that a refused device name did not become an ordinary file.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }

    // Names that only start like a device are ordinary files.
    for (const auto* name : { "CONSOLE.wav", "COM10.wav", "nullish.wav" })
    {
        // COM10 has two digits where a device name has one, and the other two names go on with
        // letters after CON and NUL.
        SCOPED_TRACE (name);
        const auto run = ToolRun::run ({ in, utf8 (path (name)) }, limits);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (juce::File (path (name)).existsAsFile());
    }
}
