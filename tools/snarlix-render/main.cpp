// snarlix-render: runs audio files through the Snarlix plug-in from the
// command line. See renderUsage() for the options.

#include "Render.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
// The temporary output file, for the signal handler: it may only call
// async-signal-safe functions, so the path lives in a plain buffer that is
// marked unusable while it changes.
char temporaryPath[4096] = {};
volatile std::sig_atomic_t haveTemporary = 0;

// The private folder that standard input and output go through ("-"), and
// the files in it, for the same handler; set before any file is made there.
char streamFolderPath[4096] = {};
char streamInputPath[4096] = {};
char streamOutputPath[4096] = {};
volatile std::sig_atomic_t haveStreamFolder = 0;

extern "C" void removeTemporaryAndDie (int signalNumber)
{
    if (haveTemporary != 0)
        (void) ::unlink (temporaryPath);
    if (haveStreamFolder != 0)
    {
        (void) ::unlink (streamInputPath);
        (void) ::unlink (streamOutputPath);
        (void) ::rmdir (streamFolderPath);
    }
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

bool copyPath (const juce::File& file, char (&buffer)[4096])
{
    const auto path = file.getFullPathName().toStdString();
    if (path.empty() || path.size() >= sizeof (buffer))
        return false;
    std::memcpy (buffer, path.c_str(), path.size() + 1);
    return true;
}

void rememberTemporary (const juce::File& file)
{
    haveTemporary = 0;
    const auto path = file.getFullPathName().toStdString();
    if (path.empty() || path.size() >= sizeof (temporaryPath))
        return;
    std::memcpy (temporaryPath, path.c_str(), path.size() + 1);
    haveTemporary = 1;
}

#if JUCE_WINDOWS
// Windows knows only the C signals; Ctrl-C and a terminate request arrive
// as SIGINT and SIGTERM, and there is no hang-up or broken pipe signal.
void installSignalHandlers()
{
    for (const int s : { SIGINT, SIGTERM })
        std::signal (s, removeTemporaryAndDie);
}
#else
void installSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset (&action.sa_mask);
    for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        sigaction (s, &action, nullptr);
}
#endif

// A one-line bar on a terminal, redrawn only when the percentage changes.
class ProgressBar
{
public:
    void start (double seconds) { enabled = ::isatty (STDERR_FILENO) == 1 && seconds > minimumSeconds; }

    void update (double fraction)
    {
        const int percent = static_cast<int> (fraction * 100.0);
        if (! enabled || percent == shown)
            return;
        shown = percent;
        const int filled = percent * width / 100;
        std::cerr << "\rrendering [" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (width - filled), ' ') << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (enabled && shown >= 0)
            std::cerr << "\r" << std::string (width + 20, ' ') << "\r" << std::flush;
    }

private:
    static constexpr double minimumSeconds = 5.0;
    static constexpr int width = 40;
    bool enabled = false;
    int shown = -1;
};

// Messages quote names as the user gave them; a newline or an escape
// sequence in one must neither break the line nor drive the terminal.
std::string printable (const juce::String& text)
{
    std::string shown;
    for (const auto c : text.toStdString())
    {
        const auto byte = static_cast<unsigned char> (c);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
        {
            static const char* const hex = "0123456789abcdef";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        }
        else
            shown += c;
    }
    return shown;
}

void printError (const juce::String& message)
{
    std::cerr << "snarlix-render: " << printable (message) << std::endl;
}

// "-" as INPUT reads standard input and "-" as OUTPUT writes standard
// output, as WAV (the format goes by a name, which standard output lacks;
// --format picks the bits). Both pass through files in a private folder:
// the intake holds every container to the file's size before it decodes,
// and the writer goes back to finish the header once the length is known.
class StandardStreams
{
public:
    // Larger than any input worth piping; a file is the way for more.
    static constexpr juce::int64 maxInputBytes = juce::int64 (4) << 30;

    ~StandardStreams()
    {
        if (folder == juce::File())
            return;
        // The handler may still run meanwhile and do the same.
        (void) folder.deleteRecursively();
        haveStreamFolder = 0;
    }

    std::optional<RenderError> prepare (RenderOptions& options)
    {
        readsInput = options.input == "-";
        writesOutput = options.output == "-";
        if (! readsInput && ! writesOutput)
            return std::nullopt;

        if (writesOutput && ::isatty (STDOUT_FILENO) == 1)
            return RenderError { RenderError::badCommandLine, "will not write audio to a terminal: redirect standard output, or give OUTPUT a file name" };
        if (auto error = makeFolder())
            return error;

        if (readsInput)
        {
            input = folder.getChildFile ("standard-input");
            options.input = input.getFullPathName();
            if (auto error = copyStandardInput())
                return error;
        }
        if (writesOutput)
        {
            output = folder.getChildFile ("standard-output.wav");
            options.output = output.getFullPathName();
        }
        return std::nullopt;
    }

    // After a render: the result on standard output.
    std::optional<RenderError> finish()
    {
        if (! writesOutput)
            return std::nullopt;
        std::FILE* in = std::fopen (output.getFullPathName().toRawUTF8(), "rb");
        if (in == nullptr)
            return RenderError { RenderError::fileProblem, "cannot read back the rendered audio" };
#if JUCE_WINDOWS
        (void) _setmode (_fileno (stdout), _O_BINARY);
#endif
        std::vector<char> buffer (1 << 16);
        bool ok = true;
        for (size_t got; ok && (got = std::fread (buffer.data(), 1, buffer.size(), in)) > 0;)
            ok = std::fwrite (buffer.data(), 1, got, stdout) == got;
        ok = ok && ! std::ferror (in) && std::fflush (stdout) == 0;
        std::fclose (in);
        if (! ok)
            return RenderError { RenderError::fileProblem, "cannot write to standard output" };
        return std::nullopt;
    }

    // Messages name the streams, not the files they pass through.
    juce::String describe (juce::String message) const
    {
        if (readsInput)
            message = message.replace (input.getFullPathName().quoted(), "standard input").replace (input.getFullPathName(), "standard input");
        if (writesOutput)
            message = message.replace (output.getFullPathName().quoted(), "standard output").replace (output.getFullPathName(), "standard output");
        return message;
    }

private:
    std::optional<RenderError> makeFolder()
    {
        const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if JUCE_WINDOWS
        folder = temporary.getNonexistentChildFile ("snarlix-render", "", false);
        const bool made = folder.createDirectory().wasOk();
#else
        // mkdtemp makes a folder no one else can have made or reach.
        auto pattern = temporary.getChildFile ("snarlix-render-XXXXXX").getFullPathName().toStdString();
        const bool made = ::mkdtemp (pattern.data()) != nullptr;
        folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
#endif
        if (! made || ! copyPath (folder, streamFolderPath) || ! copyPath (folder.getChildFile ("standard-input"), streamInputPath) || ! copyPath (folder.getChildFile ("standard-output.wav"), streamOutputPath))
        {
            folder = made ? folder : juce::File();
            return RenderError { RenderError::fileProblem, "cannot make a temporary folder in " + temporary.getFullPathName() };
        }
        haveStreamFolder = 1;
        return std::nullopt;
    }

    std::optional<RenderError> copyStandardInput()
    {
#if JUCE_WINDOWS
        (void) _setmode (_fileno (stdin), _O_BINARY);
#endif
        std::FILE* out = std::fopen (input.getFullPathName().toRawUTF8(), "wb");
        if (out == nullptr)
            return RenderError { RenderError::fileProblem, "cannot keep standard input in " + folder.getFullPathName() };
        std::vector<char> buffer (1 << 16);
        juce::int64 total = 0;
        bool ok = true;
        for (size_t got; ok && total <= maxInputBytes && (got = std::fread (buffer.data(), 1, buffer.size(), stdin)) > 0;)
        {
            ok = std::fwrite (buffer.data(), 1, got, out) == got;
            total += static_cast<juce::int64> (got);
        }
        const bool readFailed = std::ferror (stdin) != 0;
        ok = std::fclose (out) == 0 && ok;
        if (total > maxInputBytes)
            return RenderError { RenderError::fileProblem, "standard input holds more than 4 GiB; give INPUT as a file" };
        if (readFailed)
            return RenderError { RenderError::fileProblem, "cannot read standard input" };
        if (! ok)
            return RenderError { RenderError::fileProblem, "cannot keep standard input in " + folder.getFullPathName() + " (is the disk full?)" };
        return std::nullopt;
    }

    bool readsInput = false, writesOutput = false;
    juce::File folder, input, output;
};
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderCommandLine (args);
    if (! parsed.options)
    {
        printError (parsed.error);
        return RenderError::badCommandLine;
    }

    auto options = *parsed.options;
    if (options.showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }
    if (options.showVersion)
    {
        std::cout << "snarlix-render " << SNARLIX_VERSION_STRING << std::endl;
        return 0;
    }

    installSignalHandlers();

    // The processor owns editor-side objects (its oscilloscope) that expect
    // the framework's message machinery to exist; no window is ever opened.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    ProgressBar bar;
    RenderHooks hooks;
    hooks.temporaryFileChanged = rememberTemporary;
    hooks.started = [&] (double seconds)
    { bar.start (seconds); };
    hooks.progress = [&] (double fraction)
    { bar.update (fraction); };
    hooks.note = [] (const juce::String& text)
    { printError ("note: " + text); };

    StandardStreams streams;
    auto error = streams.prepare (options);
    if (! error)
        error = renderFile (options, hooks);
    bar.finish();
    if (! error)
        error = streams.finish();

    if (error)
    {
        printError (streams.describe (error->message));
        return error->status;
    }
    return 0;
}
