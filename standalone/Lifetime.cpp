#include "Lifetime.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace Standalone
{
namespace
{
int wakeUp[2] { -1, -1 };

void signalArrived (int)
{
    // The one thing a signal handler may safely do here: wake the loop.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakeUp[1], &byte, 1);
}

std::function<void()> lastWordsBeforeTheDisplayGoes;
using IOErrorHandler = int (*) (void*);
IOErrorHandler earlierIOErrorHandler = nullptr;

int displayWentAway (void* display)
{
    if (lastWordsBeforeTheDisplayGoes != nullptr)
    {
        const auto lastWords = std::move (lastWordsBeforeTheDisplayGoes);
        lastWordsBeforeTheDisplayGoes = nullptr;
        lastWords();
    }
    // JUCE's own handler stops the message loop; Xlib ends the process as
    // soon as this returns, and the settings are written by now. The
    // process ends at once rather than through exit(), whose static
    // destructors would run under a live audio thread.
    if (earlierIOErrorHandler != nullptr)
        earlierIOErrorHandler (display);
    std::_Exit (1);
}
} // namespace

void quitOnSignals (std::function<void()> quit)
{
    ::signal (SIGPIPE, SIG_IGN);
    if (::pipe2 (wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (wakeUp[0], [quit = std::move (quit)] (int fd)
                                              {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        quit(); });

    struct sigaction action
    {
    };
    action.sa_handler = signalArrived;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGINT replaces JUCE's own handler, which quits without keeping the
    // plug-in's state.
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaction (signal, &action, nullptr);
}

void beforeTheDisplayGoes (std::function<void()> lastWords)
{
    // JUCE loads libX11 at run time; this finds the same library.
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    using SetHandler = IOErrorHandler (*) (IOErrorHandler);
    auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler> (::dlsym (x11, "XSetIOErrorHandler")) : nullptr;
    if (setHandler == nullptr)
        return;
    lastWordsBeforeTheDisplayGoes = std::move (lastWords);
    earlierIOErrorHandler = setHandler (displayWentAway);
}
} // namespace Standalone
