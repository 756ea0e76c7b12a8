#pragma once

// What the desktop's sound server (PipeWire through its PulseAudio
// service, or PulseAudio) says about itself, for the ALSA devices that
// play through it: the rate its graph runs at, and whether its default
// source is the monitor of a sink (what a desktop with no microphone
// offers as its input, and so the Standalone's own output played back).

#include <juce_core/juce_core.h>

namespace Standalone
{
struct SoundServer
{
    bool answered = false;
    double rate = 0.0;
    bool defaultSourceIsAMonitor = false;
};

// Asks the server the environment names (XDG_RUNTIME_DIR, PULSE_SERVER),
// never starting one, within about a second; nothing answered where there
// is no server or no libpulse.
SoundServer askTheSoundServer();
} // namespace Standalone
