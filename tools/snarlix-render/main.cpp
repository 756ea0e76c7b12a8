// snarlix-render: runs audio files through the Snarlix plug-in from the
// command line. See renderUsage() for the options.

#include "Render.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace
{
// The temporary output file, for the signal handler: it may only call
// async-signal-safe functions, so the path lives in a plain buffer that is
// marked unusable while it changes.
char temporaryPath[4096] = {};
volatile std::sig_atomic_t haveTemporary = 0;

extern "C" void removeTemporaryAndDie (int signalNumber)
{
    if (haveTemporary != 0)
        (void) ::unlink (temporaryPath);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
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

    const auto& options = *parsed.options;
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

    const auto error = renderFile (options, hooks);
    bar.finish();

    if (error)
    {
        printError (error->message);
        return error->status;
    }
    return 0;
}
