// Hands one outside input to the plug-in the way a host or a user does, in
// a process of its own, so that a crash, a hang or a blow-up of memory ends
// this process and not the test that runs it. The test caps its address
// space; a watchdog here ends a restore that takes too long.
//
//   snarlix-intake-probe refuses|takes WAY FILE
//
// WAY is how FILE comes in:
//   vst3         the built VST3's setState, through JUCE's VST3 hosting
//   vst3-pieces  the same, from a host stream that says how large it is but
//                hands over at most 128 bytes per read
//   lv2          the built LV2's state restore, through JUCE's LV2 hosting
//                (FILE is the state blob; it goes into the host's state text)
//   preset       FILE's name in the preset folder, loaded with one click of
//                " >" (loadNextPreset) in a processor in this process
// "refuses": the whole state afterwards is the state before, byte for byte.
// "takes": the state afterwards is what JUCE's own setStateInformation
// makes of the same bytes in another instance, and not a fresh one's; and
// it is taken back as it was: saved and reopened in a fresh instance (for
// a preset, also saved as a preset and loaded), the state is the same.
// Exit status 0 when the input was treated so, 1 when not, 2 for a usage or
// loading problem, 3 when the restore did not end in time.

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <thread>

#if JUCE_WINDOWS
#include <windows.h>

#include <psapi.h>
#else
#include <sys/resource.h>
#endif

// The VST3 SDK's headers warn where JUCE's own code does not look; JUCE
// includes them under the same guard.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
using namespace Steinberg;

// A host's stream over bytes in memory, with the size interface JUCE's
// wrapper takes first. pieceSize caps what one read hands over.
class HostStream : public IBStream, public ISizeableStream
{
public:
    HostStream (const juce::MemoryBlock& bytes, int32 piece)
        : data (bytes), pieceSize (piece)
    {
    }
    virtual ~HostStream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Lives on the stack of the probe; the count only has to balance.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto left = static_cast<int64> (data.getSize()) - position;
        const auto n = static_cast<int32> (juce::jmax<int64> (0, std::min ({ static_cast<int64> (numBytes), left, static_cast<int64> (pieceSize) })));
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, static_cast<size_t> (n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                      : static_cast<int64> (data.getSize());
        position = juce::jlimit<int64> (0, static_cast<int64> (data.getSize()), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = static_cast<int64> (data.getSize());
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

private:
    const juce::MemoryBlock& data;
    int32 pieceSize;
    int64 position = 0;
    uint32 references = 1;
};

struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        if (types.isEmpty())
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types.getFirst(), 48000.0, 256, error);
        if (instance == nullptr)
            std::cerr << "snarlix-intake-probe: cannot load the plug-in: " << error << "\n";
        return instance;
    }
};

void playOneBlock (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.prepareToPlay (48000.0, 256);
    processor.processBlock (block, midi);
    processor.releaseResources();
}

// Every parameter away from its default, as a project in use has them.
void setAway (juce::AudioProcessor& processor)
{
    const float values[] = { 0.37f, 0.62f, 0.3f, 0.16f, 1.0f, 1.0f };
    auto params = processor.getParameters();
    for (int i = 0; i < (int) std::size (values) && i < params.size(); ++i)
        params[i]->setValueNotifyingHost (values[i]);
    playOneBlock (processor);
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    playOneBlock (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// The host's LV2 state text with the plug-in's own state string replaced by
// the base64 of the given blob, as a project file would hold it.
juce::MemoryBlock lv2StateWith (juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    const auto text = stateOf (processor).toString();
    const auto property = text.indexOf ("StateString>");
    const auto open = text.indexOfChar (property, '"');
    const auto close = text.indexOfChar (open + 1, '"');
    if (property < 0 || open < 0 || close < 0)
        return {};
    const auto replaced = text.substring (0, open + 1) + blob.toBase64Encoding() + text.substring (close);
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

size_t peakMemory()
{
#if JUCE_WINDOWS
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof (counters);
    return GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)) ? counters.PeakPagefileUsage : 0;
#else
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<size_t> (usage.ru_maxrss) * 1024;
#endif
}

// Ends the process when the restore has not returned in time.
class Deadline
{
public:
    explicit Deadline (int seconds)
        : thread ([this, seconds]
                  {
                      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
                      while (! done)
                      {
                          if (std::chrono::steady_clock::now() > end)
                          {
                              std::cerr << "snarlix-intake-probe: the restore did not end in " << seconds << " s\n";
                              std::_Exit (3);
                          }
                          std::this_thread::sleep_for (std::chrono::milliseconds (10));
                      } })
    {
    }
    ~Deadline()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

constexpr int restoreSeconds = 10;

int fail (const std::string& what)
{
    std::cerr << "snarlix-intake-probe: " << what << "\n";
    return 1;
}

int probePreset (bool refuses, const juce::File& file)
{
    SnarlixAudioProcessor processor;
    setAway (processor);
    processor.getPresetManager().savePreset ("Marked"); // the current name, and a second preset
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // With "Marked" current and only the file beside it, one click of " >"
    // reaches the file whatever the folder's order.
    {
        const Deadline deadline (restoreSeconds);
        const auto listed = processor.getPresetManager().getAllPresets();
        const auto index = processor.getPresetManager().loadNextPreset();
        if (listed[index] != file.getFileNameWithoutExtension())
            return fail ("the click did not reach " + file.getFileName().toStdString());
    }
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    std::cout << "peak memory " << (peakMemory() >> 20) << " MB\n";
    if (refuses)
    {
        return after == before ? 0 : fail ("the preset changed the state");
    }
    if (after == before)
        return fail ("the preset was not taken");

    // Taken back as it was: the state saved into a fresh instance, and a
    // preset saved from it loaded into another.
    SnarlixAudioProcessor reopened;
    reopened.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
    juce::MemoryBlock reopenedState;
    reopened.getStateInformation (reopenedState);
    if (reopenedState != after)
        return fail ("the state saved after the preset is not taken back as it was");
    processor.getPresetManager().savePreset ("Again");
    processor.getStateInformation (after);
    SnarlixAudioProcessor fromPreset;
    fromPreset.getPresetManager().loadPreset ("Again");
    juce::MemoryBlock fromPresetState;
    fromPreset.getStateInformation (fromPresetState);
    return fromPresetState == after ? 0 : fail ("a preset saved after the preset does not load as it was");
}

int probeHosted (bool refuses, const juce::String& way, const juce::MemoryBlock& bytes)
{
    Loaded loaded;
    const bool lv2 = way == "lv2";
#if ! JUCE_WINDOWS
    if (lv2)
    {
        loaded.format = std::make_unique<juce::LV2PluginFormat>();
        loaded.format->findAllTypesForFile (loaded.types, SNARLIX_LV2_URI);
    }
    else
#endif
    {
        loaded.format = std::make_unique<juce::VST3PluginFormat>();
#if JUCE_WINDOWS
        loaded.format->findAllTypesForFile (loaded.types, SNARLIX_VST3_PATH "/Contents/x86_64-win/Snarlix.vst3");
#else
        loaded.format->findAllTypesForFile (loaded.types, SNARLIX_VST3_PATH);
#endif
    }

    auto instance = loaded.create();
    auto fresh = loaded.create();
    if (instance == nullptr || fresh == nullptr)
        return 2;
    setAway (*instance);
    const auto before = stateOf (*instance);

    const auto input = lv2 ? lv2StateWith (*instance, bytes) : bytes;
    if (input.isEmpty())
        return fail ("no state string in the LV2 state");

    // A VST3 host hands the component its stream itself; JUCE's host
    // would wrap the bytes in a format of its own first.
    const auto restore = [&] (juce::AudioPluginInstance& target, int32 pieceSize)
    {
        if (lv2)
        {
            target.setStateInformation (input.getData(), static_cast<int> (input.getSize()));
            return true;
        }
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } find;
        target.getExtensions (find);
        auto* component = find.component;
        HostStream stream (input, pieceSize);
        return component != nullptr && component->setState (&stream) == kResultTrue;
    };
    constexpr int32 whole = std::numeric_limits<int32>::max();
    const bool reportedSuccess = [&]
    {
        const Deadline deadline (restoreSeconds);
        const auto result = restore (*instance, way == "vst3-pieces" ? 128 : whole);
        playOneBlock (*instance);
        return result;
    }();
    const auto after = stateOf (*instance);
    std::cout << "peak memory " << (peakMemory() >> 20) << " MB\n";

    if (refuses)
        return after == before ? 0 : fail ("the input changed the state");

    auto reference = loaded.create();
    if (! reportedSuccess || reference == nullptr || ! restore (*reference, whole))
        return fail ("the restore did not report success");
    if (after != stateOf (*reference))
        return fail ("the state taken differs from the one the bytes hold");
    if (after == stateOf (*fresh))
        return fail ("the state was not taken");

    // Taken back as it was: the host's project saved and reopened.
    auto reopened = loaded.create();
    if (reopened == nullptr)
        return 2;
    reopened->setStateInformation (after.getData(), static_cast<int> (after.getSize()));
    return stateOf (*reopened) == after ? 0 : fail ("the state saved is not taken back as it was");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 || (std::strcmp (argv[1], "refuses") != 0 && std::strcmp (argv[1], "takes") != 0))
    {
        std::cerr << "usage: snarlix-intake-probe refuses|takes vst3|vst3-pieces|lv2|preset FILE\n";
        return 2;
    }
    const bool refuses = std::strcmp (argv[1], "refuses") == 0;
    const juce::String way (argv[2]);
    const auto file = juce::File (juce::String (juce::CharPointer_UTF8 (argv[3])));

    juce::ScopedJuceInitialiser_GUI gui;
    if (way == "preset")
        return probePreset (refuses, file);

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return 2;
    return probeHosted (refuses, way, bytes);
}
