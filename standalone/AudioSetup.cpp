/*
 * Finds out why a saved audio device did not open, opens another in its place, and moves default
 * inputs away from monitors, which would feed an output back in. Callers hand in a
 * juce::AudioDeviceManager that has already tried to open its devices; the functions read its
 * current setup, change a copy and apply that. What comes back is text for the user, and an empty
 * string means there is nothing to tell. The JACK questions go through one table of libjack
 * functions, loaded on first use, and a brief client connection made for each question.
 */
#include "AudioSetup.h"

#include "SoundServer.h"

#include <jack/jack.h>

#include <dlfcn.h>
#include <map>

namespace Standalone
{
namespace
{
// libjack is opened at run time, as JUCE opens it, so the Standalone runs
// where it is missing; these find the same library JUCE uses.
struct Jack
{
    Jack()
    {
        // Where the library is missing, the constructor stops here and every pointer below stays
        // null, which usable() and the callers test for.
        handle = ::dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            return;
        load (clientOpen, "jack_client_open");
        load (clientClose, "jack_client_close");
        load (getPorts, "jack_get_ports");
        load (portByName, "jack_port_by_name");
        load (portFlags, "jack_port_flags");
        load (freeMemory, "jack_free");
        load (setErrorFunction, "jack_set_error_function");
        load (setInfoFunction, "jack_set_info_function");
    }

    template <typename Function>
    void load (Function& function, const char* name)
    {
        // dlsym gives null for a name the library lacks, so an older or partial libjack shows up
        // as a null pointer and not as a failure to start.
        function = reinterpret_cast<Function> (::dlsym (handle, name));
    }

    // Covers just the functions a probe cannot do without. jack_free and the two message setters
    // are left out, so each of their callers checks for null itself.
    bool usable() const
    {
        return clientOpen != nullptr && clientClose != nullptr && getPorts != nullptr && portByName != nullptr && portFlags != nullptr;
    }

    // Kept apart from usable() so that whyJackIsUnreachable() can tell a missing library from one
    // that lacks functions.
    void* handle = nullptr;
    // decltype takes the signatures from jack.h without referring to the functions themselves, so
    // the program needs no link to libjack.
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_port_by_name) portByName = nullptr;
    decltype (&::jack_port_flags) portFlags = nullptr;
    decltype (&::jack_free) freeMemory = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;
};

Jack& jack()
{
    static Jack library;
    return library;
}

void keepQuiet (const char*) {}

// A short-lived client of our own, never one that starts a server.
struct ProbeClient
{
    // Without a usable library, client stays null and status stays zero; after a failed open,
    // status holds libjack's reason bits.
    ProbeClient()
    {
        if (jack().usable())
            client = jack().clientOpen ("snarlix-probe", JackNoStartServer, &status);
    }
    ~ProbeClient()
    {
        if (client != nullptr)
            jack().clientClose (client);
    }
    jack_client_t* client = nullptr;
    jack_status_t status {};
};

// Both flags gather over all of a client's ports, so one monitor port is enough to mark the whole
// client.
struct Capture
{
    bool physical = false;
    bool monitor = false;
};

// The clients that have audio output ports (what JUCE lists as JACK
// inputs), each with whether one of its ports is physical or a monitor.
std::map<juce::String, Capture> jackCaptures()
{
    // The map is empty both when no server answers and when no client has output ports; callers
    // cannot tell the two apart.
    std::map<juce::String, Capture> captures;
    const ProbeClient probe;
    if (probe.client == nullptr)
        return captures;

    if (const char** ports = jack().getPorts (probe.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
    {
        // The array ends with a null pointer.
        for (auto** port = ports; *port != nullptr; ++port)
        {
            const auto name = juce::String::fromUTF8 (*port);
            // A full port name is client:port, so "system:capture_1" sets the entry "system" from
            // the short name "capture_1".
            auto& capture = captures[name.upToFirstOccurrenceOf (":", false, false)];
            const auto shortName = name.fromFirstOccurrenceOf (":", false, false);
            // PipeWire names a sink's playback-as-capture ports monitor_*.
            capture.monitor = capture.monitor || shortName.startsWithIgnoreCase ("monitor");
            if (auto* handle = jack().portByName (probe.client, *port))
                capture.physical = capture.physical || (jack().portFlags (handle) & JackPortIsPhysical) != 0;
        }
        // The array belongs to the caller and goes back through libjack's own free. The map holds
        // copies of the names, so it outlives the array.
        if (jack().freeMemory != nullptr)
            jack().freeMemory (ports);
    }
    return captures;
}

// ALSA with output A and input B gives "ALSA (A, input B)"; when both are A it gives "ALSA (A)",
// and with no names just "ALSA".
juce::String describe (const juce::String& type, const juce::String& output, const juce::String& input)
{
    auto text = type;
    if (output.isNotEmpty() || input.isNotEmpty())
        text << " (" << (output.isNotEmpty() ? output : input)
             << (input.isNotEmpty() && input != output ? ", input " + input : juce::String()) << ")";
    return text;
}
} // namespace

void quietJack()
{
    // libjack writes through these, and through stderr only until they
    // are set.
    if (jack().setErrorFunction != nullptr)
        jack().setErrorFunction (keepQuiet);
    if (jack().setInfoFunction != nullptr)
        jack().setInfoFunction (keepQuiet);
}

// Returns an empty string when a client could connect. The checks run from the library to the
// server, since a probe means nothing until the functions are there.
juce::String whyJackIsUnreachable()
{
    if (jack().handle == nullptr)
        return "JACK is not installed (there is no libjack.so.0)";
    if (! jack().usable())
        return "the JACK library here lacks functions the Standalone needs";

    const ProbeClient probe;
    if (probe.client != nullptr)
        return {};
    // The status is a set of bits: a missing server can give JackFailure with JackServerFailed,
    // 0x01 | 0x10 = 0x11, so the bit is tested and not the whole value.
    if ((probe.status & JackServerFailed) != 0)
        return "no JACK server is running (start one, or on a PipeWire desktop start Snarlix as: pw-jack snarlix)";
    return "the JACK server refused the connection (status " + juce::String::toHexString ((int) probe.status) + ")";
}

juce::String openAnotherIfTheSavedOneFailed (juce::AudioDeviceManager& devices, const juce::XmlElement* saved)
{
    if (saved == nullptr || ! saved->hasTagName ("DEVICESETUP"))
        return {};

    const auto savedType = saved->getStringAttribute ("deviceType");
    // A single audioDeviceName stands for both directions; the separate attributes count only
    // where it is absent.
    const auto savedOutput = saved->getStringAttribute ("audioDeviceName", saved->getStringAttribute ("audioOutputDeviceName"));
    const auto savedInput = saved->getStringAttribute ("audioDeviceName", saved->getStringAttribute ("audioInputDeviceName"));
    const auto wanted = describe (savedType, savedOutput, savedInput);

    auto* device = devices.getCurrentAudioDevice();
    // A saved setting without an output name is met by any open device of its type.
    if (device != nullptr && devices.getCurrentAudioDeviceType() == savedType && (savedOutput.isEmpty() || device->getName() == savedOutput))
        return {};

    const auto why = savedType == "JACK" ? whyJackIsUnreachable() : juce::String();
    const auto reason = why.isNotEmpty() ? why : juce::String ("the device is not there");

    // JUCE itself falls back only within the saved device type, and not
    // at all when the saved setting names no device (JACK chosen while no
    // server ran). Not treated as the user's choice: the saved one stays.
    // The saved type first, with its default devices (a JACK setting saved
    // while no server ran names none), then the others in JUCE's order.
    if (auto* type = devices.getCurrentDeviceTypeObject(); device == nullptr && type != nullptr && ! type->getDeviceNames (false).isEmpty())
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // Starting from the manager's setup keeps its other fields, such as sample rate and buffer
        // size.
        devices.getAudioDeviceSetup (setup);
        const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);
        // A StringArray gives an empty string for an index out of range, so a type without inputs
        // ends up with no input name.
        setup.outputDeviceName = outputs[type->getDefaultDeviceIndex (false)];
        setup.inputDeviceName = inputs[type->getDefaultDeviceIndex (true)];
        // With no device open the setup holds no channels: the devices' own.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        // An empty result means success. The device is asked for as well, because it decides
        // whether the other types still need trying.
        if (devices.setAudioDeviceSetup (setup, false).isEmpty() && (device = devices.getCurrentAudioDevice()) != nullptr)
            return {};
    }
    if (device == nullptr)
        for (auto* type : devices.getAvailableDeviceTypes())
        {
            if (type->getTypeName() == devices.getCurrentAudioDeviceType() || type->getDeviceNames (false).isEmpty())
                continue;
            // Switching type makes the manager open a device of that type, so the current device
            // afterwards shows whether it worked.
            devices.setCurrentAudioDeviceType (type->getTypeName(), false);
            if ((device = devices.getCurrentAudioDevice()) != nullptr)
                break;
        }

    if (device == nullptr)
        return "The saved audio setting, " + wanted + ", could not be opened: " + reason + ". No other audio device could be opened either.";

    // Read again, since the attempts above may have changed type and devices.
    juce::AudioDeviceManager::AudioDeviceSetup now;
    devices.getAudioDeviceSetup (now);
    return "The saved audio setting, " + wanted + ", could not be opened: " + reason + ". Playing through " + describe (devices.getCurrentAudioDeviceType(), now.outputDeviceName, now.inputDeviceName) + " for now; Options > Audio/MIDI Settings chooses another.";
}

namespace
{
juce::String keepJackInputOffMonitors (juce::AudioDeviceManager& devices, bool asChosen)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    devices.getAudioDeviceSetup (setup);
    if (setup.inputDeviceName.isEmpty())
        return {};

    const auto captures = jackCaptures();
    const auto current = captures.find (setup.inputDeviceName);
    // The input stays only if the probe saw its client and found no monitor port on it.
    if (current != captures.end() && ! current->second.monitor)
        return {};

    // JUCE's own order, physical captures first, monitors never.
    juce::String safe;
    auto* type = devices.getCurrentDeviceTypeObject();
    const auto inputs = type != nullptr ? type->getDeviceNames (true) : juce::StringArray();
    // With inputs "a" (monitor), "b" (not physical) and "c" (physical), the first pass takes "c";
    // without "c", the second takes "b".
    for (const bool physicalOnly : { true, false })
    {
        for (const auto& name : inputs)
        {
            const auto found = captures.find (name);
            if (found != captures.end() && ! found->second.monitor && (found->second.physical || ! physicalOnly))
            {
                safe = name;
                break;
            }
        }
        if (safe.isNotEmpty())
            break;
    }

    const auto monitor = setup.inputDeviceName;
    setup.inputDeviceName = safe;
    // The channels chosen for the old input need not exist on the new one.
    setup.useDefaultInputChannels = true;
    if (devices.setAudioDeviceSetup (setup, asChosen).isNotEmpty())
        return {};
    return "JACK's first input, " + monitor + ", plays back an output; " + (safe.isNotEmpty() ? "the input is " + safe + " instead." : juce::String ("no input is open.")) + " Options > Audio/MIDI Settings chooses another.";
}

juce::String followTheSoundServer (juce::AudioDeviceManager& devices, bool asChosen)
{
    auto* type = devices.getCurrentDeviceTypeObject();
    auto* device = devices.getCurrentAudioDevice();
    if (type == nullptr || device == nullptr)
        return {};

    // ALSA's own default device ("default", listed first) and those named
    // after a sound server play through the server.
    const auto throughTheServer = [type] (const juce::String& name, bool input)
    {
        const auto names = type->getDeviceNames (input);
        // The empty check comes first because a default index out of range also yields an empty
        // name, which would match a direction that is not in use.
        return name.isNotEmpty() && (name == names[type->getDefaultDeviceIndex (input)] || name.containsIgnoreCase ("pulse") || name.containsIgnoreCase ("pipewire"));
    };
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    devices.getAudioDeviceSetup (setup);
    const bool output = throughTheServer (setup.outputDeviceName, false);
    const bool input = throughTheServer (setup.inputDeviceName, true);
    // The server is asked only if one direction goes through it.
    if (! output && ! input)
        return {};

    const auto server = askTheSoundServer();
    if (! server.answered)
        return {};

    juce::String said;
    auto mended = setup;
    // With the device at 44100 and the server at 48000, the rate becomes 48000 if the device lists
    // it. This change is made without a message.
    if (output && server.rate > 0 && setup.sampleRate != server.rate && device->getAvailableSampleRates().contains (server.rate))
        mended.sampleRate = server.rate;
    if (input && server.defaultSourceIsAMonitor)
    {
        // An empty name opens no input.
        mended.inputDeviceName = {};
        said = "The sound server's default input plays back its own output (a monitor), so no input is open. Options > Audio/MIDI Settings chooses one.";
    }
    // An unchanged setup is not applied, which spares the running device a needless reopening.
    if (mended == setup || devices.setAudioDeviceSetup (mended, asChosen).isNotEmpty())
        return {};
    return said;
}
} // namespace

// Only JACK and ALSA have defaults to mend here. asChosen is handed on to the manager, which then
// treats the result as the user's own choice or not.
juce::String mendTheDefaults (juce::AudioDeviceManager& devices, bool asChosen)
{
    const auto type = devices.getCurrentAudioDeviceType();
    if (type == "JACK")
        return keepJackInputOffMonitors (devices, asChosen);
    if (type == "ALSA")
        return followTheSoundServer (devices, asChosen);
    return {};
}
} // namespace Standalone
