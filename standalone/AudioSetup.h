#pragma once

// The Standalone's audio devices beyond what JUCE's Standalone does with
// them: JACK without its noise and with a reason when it cannot be
// reached, a saved setting that no longer opens replaced for the session
// by one that does, and a default JACK input that is never the monitor of
// an output (on PipeWire every sink offers its own output back as one).

#include <juce_audio_devices/juce_audio_devices.h>

namespace Standalone
{
// Before JUCE first looks for JACK: libjack's messages (ten lines of
// "Cannot connect to server socket" on every start without a server) are
// kept from stderr. Harmless where there is no libjack.
void quietJack();

// Why no JACK server can be reached, in words for the user; empty when one
// answers.
juce::String whyJackIsUnreachable();

// When the saved setting opened no device, or not the one it names, the
// first device type that opens takes over for this session; the saved
// setting is left as it is (JUCE saves the last one the user chose), so it
// comes back once it can be opened. Returns what the window should say,
// or nothing when the saved setting opened as it is.
juce::String openAnotherIfTheSavedOneFailed (juce::AudioDeviceManager&, const juce::XmlElement* saved);

// Mends devices picked by default (at a start without a saved input, or
// when the device type changes), so the Standalone never hears its own
// output unasked and runs at the rate of the sound server it plays
// through:
//  - JACK: an input that is a monitor port (on PipeWire every sink offers
//    its playback back as one) gives way to the first capture that is not
//    (physical ports first), or to none;
//  - ALSA through the desktop's sound server: no input while the server's
//    default source is the monitor of a sink (a desktop without a
//    microphone), and the server's own rate rather than 44.1 kHz.
// `asChosen` makes the mended setup the one the settings keep (after the
// user changed the device type); at a start it is not, so a saved setting
// that did not open stays saved. Returns what the window should say about
// it, or nothing.
juce::String mendTheDefaults (juce::AudioDeviceManager&, bool asChosen);
} // namespace Standalone
