#include "Render.h"

#include "AudioIntake.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "State/OutsideXml.h"
#include "State/StateRestore.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <variant>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
RenderError commandLineError (const juce::String& message)
{
    return { RenderError::badCommandLine, message };
}
RenderError fileError (const juce::String& message)
{
    return { RenderError::fileProblem, message };
}

juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String plain (float value)
{
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

#if JUCE_WINDOWS
// A path in the device namespace ("\\.\COM1") or ending in a device name.
bool namesWindowsDevice (const juce::String& path)
{
    return path.startsWith ("\\\\.\\") || path.startsWith ("//./") || Service::isWindowsDeviceName (path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false));
}
#else
bool namesWindowsDevice (const juce::String&)
{
    return false;
}
#endif

// The longest file name the file systems we write to take: 255 bytes of
// UTF-8 on Linux and the BSDs, 255 UTF-16 units on Windows.
constexpr int maxFileNameLength = 255;

int fileNameLength (const juce::String& name)
{
#if JUCE_WINDOWS
    return static_cast<int> (juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) / 2);
#else
    return static_cast<int> (name.getNumBytesAsUTF8());
#endif
}

// The hidden file the output is written into before it is renamed into
// place: ".NAME.part-PID" beside it, NAME cut short where a long output
// name would make it longer than a file name may be, so every name the
// file system takes for the output can be written.
juce::File temporaryBeside (const juce::File& output, int attempt)
{
    const auto suffix = ".part-" + juce::String (::getpid()) + (attempt > 0 ? "-" + juce::String (attempt) : juce::String());
    auto name = output.getFileName();
    while (name.isNotEmpty() && fileNameLength ("." + name + suffix) > maxFileNameLength)
        name = name.dropLastCharacters (1);
    return output.getSiblingFile ("." + name + suffix);
}

// A float file can hold NaN or infinity, which no sound is; the output
// would carry them on into whatever plays it.
bool allFinite (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* samples = block.getReadPointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}

// Presets come in through the plug-in's own reader and restore path, so a
// file the plug-in refuses is refused here, with a message instead of
// silence.
std::optional<RenderError> loadPreset (SnarlixAudioProcessor& processor, const RenderOptions& options)
{
    if (options.presetName)
    {
        auto name = *options.presetName;
        if (namesWindowsDevice (name))
            return commandLineError ("no preset named " + name.quoted() + ": it is a Windows device name");
        // The preset list ignores letter case, so the name given here does
        // too; an exact match wins where names differ only in case.
        if (! Service::PresetManager::fileForPreset (name).existsAsFile())
        {
            const auto listed = processor.getPresetManager().getAllPresets();
            if (const int index = listed.indexOf (name, true); index >= 0)
                name = listed[index];
        }
        const auto file = Service::PresetManager::fileForPreset (name);
        if (file == juce::File() || ! file.existsAsFile())
            return commandLineError ("no preset named " + name.quoted() + " in " + Service::PresetManager::defaultDirectory().getFullPathName());
        if (! processor.getPresetManager().tryLoadPreset (name))
            return fileError ("preset " + name.quoted() + " is not a readable Snarlix preset");
    }
    else if (options.presetFile)
    {
        if (namesWindowsDevice (*options.presetFile))
            return commandLineError ("no preset file " + options.presetFile->quoted() + ": it is a Windows device name");
        const auto file = resolve (*options.presetFile);
        if (! file.existsAsFile())
            return commandLineError ("no preset file " + options.presetFile->quoted());
        if (! Service::restoreFromPresetFile (processor.getValueTreeState(), file))
            return fileError (options.presetFile->quoted() + " is not a readable Snarlix preset");
    }
    return std::nullopt;
}

void setNormalised (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}

std::optional<RenderError> setNumber (SnarlixAudioProcessor& processor, const char* id, const char* option,
                                      const std::optional<RenderOptions::Value>& value, const RenderHooks& hooks)
{
    if (! value)
        return std::nullopt;

    auto& state = processor.getValueTreeState();
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    const auto range = parameter->getNormalisableRange();

    if (value->number < range.start || value->number > range.end)
        return commandLineError (juce::String (option) + " " + value->text + " is outside " + plain (range.start) + " to " + plain (range.end));

    setNormalised (*parameter, static_cast<float> (value->number));

    // Off-grid values are rounded to the step as a host's would be; say so.
    const float used = state.getRawParameterValue (id)->load();
    if (std::abs (used - value->number) > 1.0e-4 && hooks.note)
        hooks.note (juce::String (option) + " " + value->text + " is used as " + plain (used) + " (the parameter moves in steps of " + plain (range.interval) + ")");
    return std::nullopt;
}

std::optional<RenderError> setMode (SnarlixAudioProcessor& processor, const std::optional<juce::String>& mode)
{
    if (! mode)
        return std::nullopt;

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter (ParamIDs::mode));
    jassert (choice != nullptr);

    for (int i = 0; i < choice->choices.size(); ++i)
        if (choice->choices[i].equalsIgnoreCase (*mode))
        {
            setNormalised (*choice, static_cast<float> (i));
            return std::nullopt;
        }

    return commandLineError ("--mode " + mode->quoted() + " is not one of " + choice->choices.joinIntoString (", ").toLowerCase());
}

#if JUCE_WINDOWS
// Windows' stat() has no inode numbers, so files are compared by volume and
// file index, which also see through links and 8.3 names.
bool sameExistingFile (const juce::File& a, const juce::File& b, bool& known)
{
    const auto identify = [] (const juce::File& f, BY_HANDLE_FILE_INFORMATION& info)
    {
        const HANDLE h = CreateFileW (f.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle (h, &info) != 0;
        CloseHandle (h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    known = identify (a, ia) && identify (b, ib);
    return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// A file that does not exist yet is the input only if both name the same
// place; Windows' file names ignore letter case.
std::string canonicalPath (const juce::File& file)
{
    return file.getFullPathName().toLowerCase().toStdString();
}

// rename() refuses to replace an existing file on Windows.
bool replaceWith (const juce::File& temporary, const juce::File& output)
{
    return MoveFileExW (temporary.getFullPathName().toWideCharPointer(), output.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
bool sameExistingFile (const juce::File& a, const juce::File& b, bool& known)
{
    struct stat sa
    {
    }, sb {};
    known = ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0;
    return known && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The file a path names once symbolic links and ".." are resolved; for a
// file that does not exist yet, its resolved folder and its name.
std::string canonicalPath (const juce::File& file)
{
    const auto resolved = [] (const juce::File& f) -> std::string
    {
        char* real = ::realpath (f.getFullPathName().toRawUTF8(), nullptr);
        if (real == nullptr)
            return {};
        std::string result (real);
        std::free (real);
        return result;
    };

    if (file.exists())
        return resolved (file);
    const auto folder = resolved (file.getParentDirectory());
    return folder.empty() ? std::string() : folder + "/" + file.getFileName().toStdString();
}

bool replaceWith (const juce::File& temporary, const juce::File& output)
{
    return std::rename (temporary.getFullPathName().toRawUTF8(), output.getFullPathName().toRawUTF8()) == 0;
}
#endif

bool sameFile (const juce::File& a, const juce::File& b)
{
    bool known = false;
    if (sameExistingFile (a, b, known))
        return true;
    const auto ca = canonicalPath (a);
    return ! ca.empty() && ca == canonicalPath (b);
}

// An existing OUTPUT that is a device, FIFO or socket: renaming the result
// over it would replace the device node itself.
bool isSomethingElseThanAFile ([[maybe_unused]] const juce::File& file)
{
#if JUCE_WINDOWS
    return false;
#else
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode) && ! S_ISLNK (info.st_mode);
#endif
}

// The writer deletes the stream it is given, and flushes its last buffer
// and header only in its destructor; lent this, it leaves the file stream
// to us, to be flushed and checked after the writer is gone. It also notes
// how far the file should reach: a write cut short by a full disk is not
// always reported as an error, but it leaves the file shorter.
class LentStream : public juce::OutputStream
{
public:
    LentStream (juce::FileOutputStream& s, juce::int64& furthestWritten)
        : target (s), furthest (furthestWritten) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t size) override
    {
        const bool ok = target.write (data, size);
        furthest = std::max (furthest, target.getPosition());
        return ok;
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t count) override
    {
        const bool ok = target.writeRepeatedByte (byte, count);
        furthest = std::max (furthest, target.getPosition());
        return ok;
    }

private:
    juce::FileOutputStream& target;
    juce::int64& furthest;
};

struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitDepth = 0;
};

std::variant<OutputFormat, RenderError> chooseOutputFormat (const juce::File& output, const std::optional<int>& bitDepth)
{
    const auto extension = output.getFileExtension().toLowerCase();
    OutputFormat chosen;
    juce::String name;

    if (extension == ".wav")
        chosen.format = std::make_unique<juce::WavAudioFormat>(), name = "WAV";
    else if (extension == ".aiff" || extension == ".aif")
        chosen.format = std::make_unique<juce::AiffAudioFormat>(), name = "AIFF";
#if JUCE_USE_FLAC
    else if (extension == ".flac")
        chosen.format = std::make_unique<juce::FlacAudioFormat>(), name = "FLAC";
    else
        return commandLineError ("cannot write " + (extension.isEmpty() ? juce::String ("a file without extension") : extension.quoted()) + " files; OUTPUT must end in .wav, .aiff, .aif or .flac");
#else
    else
        return commandLineError ("cannot write " + (extension.isEmpty() ? juce::String ("a file without extension") : extension.quoted()) + " files; OUTPUT must end in .wav, .aiff or .aif");
#endif

    // WAV keeps the engine's float samples exactly; the others top out at 24 bits.
    chosen.bitDepth = bitDepth.value_or (name == "WAV" ? 32 : 24);
    if (chosen.bitDepth == 32 && name != "WAV")
        return commandLineError (name + " cannot store 32-bit float samples; use --format 16 or 24, or a .wav OUTPUT");
    return chosen;
}
} // namespace

std::optional<RenderError> applySettings (SnarlixAudioProcessor& processor, const RenderOptions& options, const RenderHooks& hooks)
{
    if (auto error = loadPreset (processor, options))
        return error;

    if (auto error = setMode (processor, options.mode))
        return error;

    for (const auto& [id, option, value] : { std::tuple { ParamIDs::tone, "--tone", &options.tone },
                                             std::tuple { ParamIDs::power, "--power", &options.power },
                                             std::tuple { ParamIDs::inGain, "--in", &options.inGain },
                                             std::tuple { ParamIDs::outGain, "--out", &options.outGain } })
        if (auto error = setNumber (processor, id, option, *value, hooks))
            return error;

    if (options.bypass)
        setNormalised (*processor.getValueTreeState().getParameter (ParamIDs::bypass), 1.0f);

    return std::nullopt;
}

std::optional<RenderError> renderFile (const RenderOptions& options, const RenderHooks& hooks)
{
    const auto input = resolve (options.input);
    const auto output = resolve (options.output);

    if (namesWindowsDevice (options.input))
        return fileError ("cannot read " + options.input.quoted() + ": it is a Windows device name");
    if (namesWindowsDevice (options.output))
        return fileError ("cannot write " + options.output.quoted() + ": it is a Windows device name");
    if (input.isDirectory())
        return fileError ("cannot read " + options.input.quoted() + ": it is a folder");
    if (! input.existsAsFile())
        return fileError ("cannot read " + options.input.quoted() + ": no such file");
    if (! input.hasReadAccess())
        return fileError ("cannot read " + options.input.quoted() + ": permission denied");

    auto chosen = chooseOutputFormat (output, options.bitDepth);
    if (auto* error = std::get_if<RenderError> (&chosen))
        return *error;
    auto& outputFormat = std::get<OutputFormat> (chosen);

    if (sameFile (input, output))
        return commandLineError ("OUTPUT " + options.output.quoted() + " is the INPUT file itself");
    if (output.isDirectory())
        return fileError ("cannot write " + options.output.quoted() + ": it is a folder");
    if (! output.getParentDirectory().isDirectory())
        return fileError ("cannot write " + options.output.quoted() + ": its folder does not exist");
    if (isSomethingElseThanAFile (output))
        return fileError ("cannot write " + options.output.quoted() + ": it is not a regular file");

    auto opened = openAudioInput (input);
    if (auto* why = std::get_if<juce::String> (&opened))
        return fileError ("cannot read " + options.input.quoted() + ": " + *why);
    const auto& reader = std::get<AudioInput> (opened).reader;
    const auto inputShortRead = std::get<AudioInput> (opened).shortRead;

    const int channels = static_cast<int> (reader->numChannels);
    const double sampleRate = reader->sampleRate;
    if (channels < 1 || channels > 2)
        return fileError ("cannot read " + options.input.quoted() + ": it has " + juce::String (channels) + " channels; only mono and stereo files can be rendered");
    if (sampleRate <= 0.0)
        return fileError (options.input.quoted() + " has no valid sample rate");

    SnarlixAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return fileError ("the plug-in refused a " + set.getDescription() + " layout");

    if (auto error = applySettings (processor, options, hooks))
        return error;

    auto temporary = temporaryBeside (output, 0);
    for (int n = 1; temporary.exists(); ++n)
        temporary = temporaryBeside (output, n);

    if (hooks.temporaryFileChanged)
        hooks.temporaryFileChanged (temporary);
    const auto discardTemporary = [&]
    {
        (void) temporary.deleteFile();
        if (hooks.temporaryFileChanged)
            hooks.temporaryFileChanged ({});
    };

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
        {
            discardTemporary();
            return fileError ("cannot write into the folder of " + options.output.quoted() + ": " + stream->getStatus().getErrorMessage());
        }

        juce::int64 furthestWritten = 0;
        auto* const lent = new LentStream (*stream, furthestWritten);
        std::unique_ptr<juce::AudioFormatWriter> writer (outputFormat.format->createWriterFor (
            lent, sampleRate, static_cast<unsigned int> (channels), outputFormat.bitDepth, {}, 5));
        if (writer == nullptr)
        {
            delete lent;
            stream.reset();
            discardTemporary();
            return fileError ("cannot write " + juce::String (outputFormat.bitDepth) + "-bit " + outputFormat.format->getFormatName() + " at " + juce::String (sampleRate) + " Hz");
        }

        const int blockSize = options.blockSize;
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Every run starts Hiss's generator from its initial state, so a
        // render is the same each time.
        processor.getNoiseGenerator().reset();

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        const auto length = reader->lengthInSamples;
        if (hooks.started)
            hooks.started (static_cast<double> (length) / sampleRate);

        bool ok = true, readFailed = false, notFinite = false;
        for (juce::int64 position = 0; position < length && ok; position += blockSize)
        {
            const int n = static_cast<int> (std::min<juce::int64> (blockSize, length - position));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
            ok = reader->read (&block, 0, n, position, true, true);
            if (! ok)
            {
                readFailed = true;
                break;
            }
            if (! allFinite (block))
            {
                notFinite = true;
                break;
            }
            processor.processBlock (block, midi);
            ok = writer->writeFromAudioSampleBuffer (block, 0, n);
            if (hooks.progress)
                hooks.progress (static_cast<double> (position + n) / static_cast<double> (length));
        }
        processor.releaseResources();

        // The writer puts out its last samples and its final header only as
        // it is destroyed; the file is then flushed to the disk and checked,
        // so a full disk fails the run before anything is renamed into place.
        writer.reset();
        stream->flush();
        const auto written = stream->getStatus();
        stream.reset();

        if (notFinite)
        {
            discardTemporary();
            return fileError ("cannot read " + options.input.quoted() + ": it holds samples that are no finite number (NaN or infinity)");
        }
        if (readFailed || *inputShortRead)
        {
            discardTemporary();
            return fileError ("cannot read " + options.input.quoted() + ": it could not be read to its end");
        }
        if (! ok || ! written.wasOk() || temporary.getSize() != furthestWritten)
        {
            discardTemporary();
            return fileError ("cannot write " + options.output.quoted() + ": " + (written.wasOk() ? juce::String ("the disk is full or the file could not be written") : written.getErrorMessage()));
        }
    }

    if (! replaceWith (temporary, output))
    {
        discardTemporary();
        return fileError ("cannot replace " + options.output.quoted());
    }
    if (hooks.temporaryFileChanged)
        hooks.temporaryFileChanged ({});
    return std::nullopt;
}
