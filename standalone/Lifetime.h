#pragma once

// How the Standalone ends, short of SIGKILL, and keeps its settings on the
// way: a signal that asks it to stop (SIGTERM from a session manager or a
// logout, SIGHUP when its terminal goes, SIGINT from Ctrl+C) ends it as its
// close button does, on the message thread; an X display that goes away
// leaves it just enough time to write its settings before Xlib ends the
// process.

#include <functional>

namespace Standalone
{
// From now on SIGTERM, SIGHUP and SIGINT call `quit` on the message thread
// (the signal handler only wakes the message loop). SIGPIPE is ignored, so
// a dead X connection is reported to Xlib rather than ending the process
// in silence. Call once, on the message thread, after JUCE is running.
void quitOnSignals (std::function<void()> quit);

// `lastWords` runs on the thread that found the X connection broken (the
// message thread), before Xlib ends the process. It must not talk to X.
void beforeTheDisplayGoes (std::function<void()> lastWords);
} // namespace Standalone
