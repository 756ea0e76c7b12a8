// The built LV2's control ports and factory presets, as the hosts that use
// them meet them: JUCE's LV2 hosting (lilv inside), lilv's lv2apply, the
// entry point called as a host that gives no features at all does, and
// the editor opened as a host with a write function opens it.
// What they play is held to the processor in this process or to the
// renderer, bit for bit.

#include "Lv2Hosting.h"
#include "ToolRun.h"

#include "Presets/FactoryPresets.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>

using namespace PluginHost;

namespace
{
namespace fs = std::filesystem;

using Lv2Hosting::lv2Parameter;
using Lv2Hosting::lv2PortFormat;
using Lv2Hosting::lv2PortParameter;

// A host's URID map: a URI's number is its place in the list, from 1.
struct HostUridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<HostUridMap*> (handle)->uris;
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map feature { this, map };
};

// The parameters' raw values in index order, for the in-process processor.
using RawValues = std::array<float, ParamIDs::all.size()>;
constexpr RawValues defaults { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };

juce::AudioBuffer<float> playInProcess (const RawValues& values, juce::AudioBuffer<float> audio, int blockSize)
{
    SnarlixAudioProcessor processor;
    for (size_t i = 0; i < values.size(); ++i)
        TestHelpers::setRaw (processor, ParamIDs::all[i], values[i]);
    processor.prepareToPlay (Host::sampleRate, blockSize);
    processor.getNoiseGenerator().reset();
    TestHelpers::forEachBlock (audio, blockSize, [&] (juce::AudioBuffer<float>& block)
                               { TestHelpers::process (processor, block); });
    return audio;
}

void writeFloatWav (const fs::path& path, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), Host::sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    (void) stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const fs::path& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (path.string())), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

fs::path scratchFolder (const char* name)
{
    const auto folder = ToolRun::home() / name;
    fs::create_directories (folder);
    return folder;
}

// The renderer on a file, as a user runs it (its preset folder is the one
// under this test's HOME, which it fills with the factory presets).
juce::AudioBuffer<float> renderWithTool (const fs::path& input, std::vector<std::string> options)
{
    const auto output = input.parent_path() / "rendered.wav";
    options.push_back (input.string());
    options.push_back (output.string());
    const auto run = ToolRun::run (options);
    EXPECT_EQ (run.exitCode, 0) << run.err;
    return readWav (output);
}
} // namespace

// A host that sets the parameters through the control ports alone plays
// what the processor plays with those values, in every case the property
// hosts are held to.
TEST (Lv2Binary, ControlPortsPlayLikeTheProcessor)
{
    expectSameAudioAsInProcess (lv2PortFormat);
}

// A port and a patch:Set that change one parameter in the same run: the
// patch:Set wins, the port that stays as it is changes nothing after, and
// the port's next new value is taken.
TEST (Lv2Binary, APatchSetWinsOverAPortInTheSameRun)
{
    Host host (lv2PortFormat);
    auto hosted = host.create();
    ASSERT_NE (hosted, nullptr);
    auto* port = lv2PortParameter (*hosted, ParamIDs::tone);
    auto* property = lv2Parameter (*hosted, ParamIDs::tone);
    ASSERT_NE (port, nullptr);
    ASSERT_NE (property, nullptr);

    hosted->prepareToPlay (Host::sampleRate, Host::blockSize);
    const auto signal = testSignal (2, Host::blockSize);
    juce::MidiBuffer midi;
    const auto playBlock = [&]
    {
        auto block = signal;
        hosted->processBlock (block, midi);
        return block;
    };

    RawValues values = defaults;
    port->setValueNotifyingHost (0.8f);
    property->setValueNotifyingHost (0.3f);
    values[0] = 1.3f;
    EXPECT_TRUE (bitIdentical (playInProcess (values, signal, Host::blockSize), playBlock())) << "the first run";
    EXPECT_TRUE (bitIdentical (playInProcess (values, signal, Host::blockSize), playBlock())) << "the port left as it was";

    port->setValueNotifyingHost (0.6f);
    values[0] = 1.6f;
    EXPECT_TRUE (bitIdentical (playInProcess (values, signal, Host::blockSize), playBlock())) << "the port's new value";
    hosted->releaseResources();
}

// The entry point as lv2apply and simple hosts call it: no features (or an
// empty list, or a host's usual ones), only the audio and control ports
// connected (no event ports, no latency, no enabled port). Values are
// bounded before they are trusted: outside the range pulled in, a choice
// to a whole index, what is no number ignored.
TEST (Lv2Binary, RunsWithAudioAndControlPortsAloneAndNoHostFeatures)
{
    const auto bundle = juce::File (SNARLIX_LV2_PATH);
    void* library = dlopen (bundle.getChildFile ("libSnarlix.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    ASSERT_NE (entry, nullptr);
    const auto* descriptor = entry (0);
    ASSERT_NE (descriptor, nullptr);

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    enum class Features
    {
        none,      // nullptr, as lilv's lv2apply passes
        emptyList, // a list that ends at once
        hosts      // URID map, options, bounded blocks
    };
    struct Case
    {
        const char* name;
        Features features;
        RawValues ports, expected;
    };
    const Case cases[] {
        { "defaults, no features", Features::none, defaults, defaults },
        { "potato, coloured", Features::emptyList, { 1.37f, 1.62f, 2.5f, 0.8f, 0.0f, 1.0f }, { 1.37f, 1.62f, 2.5f, 0.8f, 0.0f, 1.0f } },
        { "hiss, off the steps", Features::hosts, { 1.234f, 1.555f, 1.5f, 0.5f, 0.0f, 2.0f }, { 1.234f, 1.555f, 1.5f, 0.5f, 0.0f, 2.0f } },
        { "bypassed", Features::none, { 2.0f, 2.0f, 3.0f, 0.3f, 1.0f, 1.0f }, { 2.0f, 2.0f, 3.0f, 0.3f, 1.0f, 1.0f } },
        { "outside the ranges", Features::hosts, { 9.0f, -4.0f, 7.0f, -1.0f, 0.0f, 1.4f }, { 2.0f, 1.0f, 5.0f, 0.0f, 0.0f, 1.0f } },
        { "no numbers", Features::emptyList, { nan, inf, -inf, nan, nan, nan }, defaults },
    };

    constexpr int frames = 512, firstParameterPort = 9;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const LV2_Feature* emptyList[] { nullptr };
        HostUridMap urids;
        const LV2_Options_Option options[] { { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* hosts[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        const auto path = bundle.getFullPathName() + "/";
        auto* instance = descriptor->instantiate (descriptor, Host::sampleRate, path.toRawUTF8(),
                                                  c.features == Features::none ? nullptr : c.features == Features::emptyList ? emptyList
                                                                                                                             : hosts);
        ASSERT_NE (instance, nullptr);

        // Two runs of one block each: the second, with the ports as they
        // were, plays on (Hiss's noise too).
        const auto signal = testSignal (2, frames);
        juce::AudioBuffer<float> twice (2, 2 * frames);
        for (int ch = 0; ch < 2; ++ch)
            for (const int start : { 0, frames })
                twice.copyFrom (ch, start, signal, ch, 0, frames);
        const auto expected = playInProcess (c.expected, twice, frames);

        auto input = signal;
        juce::AudioBuffer<float> output (2, frames);
        auto ports = c.ports;
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            descriptor->connect_port (instance, ch, input.getWritePointer ((int) ch));
            descriptor->connect_port (instance, 2 + ch, output.getWritePointer ((int) ch));
        }
        for (size_t i = 0; i < ports.size(); ++i)
            descriptor->connect_port (instance, (uint32_t) (firstParameterPort + (int) i), &ports[i]);

        descriptor->activate (instance);
        for (int run = 0; run < 2; ++run)
        {
            input = signal;
            output.clear();
            descriptor->run (instance, frames);
            juce::AudioBuffer<float> wanted (2, frames);
            for (int ch = 0; ch < 2; ++ch)
                wanted.copyFrom (ch, 0, expected, ch, run * frames, frames);
            EXPECT_TRUE (bitIdentical (wanted, output)) << "run " << run;
        }
        descriptor->deactivate (instance);
        descriptor->cleanup (instance);
    }
}

// lilv's lv2apply, which connects audio and control ports alone and gives
// no features, with values on the ports (-c SYMBOL VALUE), against the
// renderer with the same values.
TEST (Lv2Binary, Lv2ApplyPlaysLikeTheRenderer)
{
    Lv2Metadata::installLv2Bundle();
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> ports; // symbol, value
        std::vector<std::string> renderer;
    };
    const Case cases[] {
        { "potato", { { "tone", "1.37" }, { "power", "1.62" }, { "input_gain", "2.5" }, { "output_gain", "0.8" }, { "mode", "1" } }, { "--tone", "1.37", "--power", "1.62", "--in", "2.5", "--out", "0.8", "--mode", "potato" } },
        { "hiss", { { "tone", "1.8" }, { "power", "1.55" }, { "input_gain", "1.5" }, { "output_gain", "0.5" }, { "mode", "2" } }, { "--tone", "1.8", "--power", "1.55", "--in", "1.5", "--out", "0.5", "--mode", "hiss" } },
        { "crunch, loud", { { "tone", "2" }, { "input_gain", "5" }, { "output_gain", "0.25" } }, { "--tone", "2", "--in", "5", "--out", "0.25" } },
        { "bypassed", { { "bypass", "1" }, { "mode", "1" }, { "input_gain", "3" } }, { "--bypass", "--mode", "potato", "--in", "3" } },
    };

    const auto folder = scratchFolder ("lv2apply");
    const auto input = folder / "clip.wav";
    writeFloatWav (input, testSignal (2, 9000));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto output = folder / "lv2apply.wav";
        juce::StringArray command { "lv2apply", "-i", input.string(), "-o", output.string() };
        for (const auto& [symbol, value] : c.ports)
        {
            command.add ("-c");
            command.add (symbol);
            command.add (value);
        }
        command.add (SNARLIX_LV2_URI);

        juce::ChildProcess lv2apply;
        ASSERT_TRUE (lv2apply.start (command)) << "lv2apply (Debian package lilv-utils) is missing";
        const auto said = lv2apply.readAllProcessOutput();
        ASSERT_TRUE (lv2apply.waitForProcessToFinish (60000));
        ASSERT_EQ (lv2apply.getExitCode(), 0u) << said;

        const auto expected = renderWithTool (input, c.renderer);
        ASSERT_GT (expected.getNumSamples(), 0);
        EXPECT_TRUE (bitIdentical (expected, readWav (output)));
    }
}

// Hosts list the factory presets by name, and one loaded through lilv
// (JUCE's hosting restores it with lilv_state_restore, ports and state)
// plays as the renderer plays the preset of that name from the preset
// folder.
TEST (Lv2Binary, FactoryPresetsLoadedThroughLilvPlayLikeTheRenderersPreset)
{
    Host host (lv2PortFormat);
    auto listing = host.create();
    ASSERT_NE (listing, nullptr);
    juce::StringArray listed, factory;
    for (int i = 0; i < listing->getNumPrograms(); ++i)
        listed.add (listing->getProgramName (i));
    for (const auto& preset : Service::factoryPresets())
        factory.add (preset.fileName.upToLastOccurrenceOf (".", false, false));
    listed.sort (false);
    factory.sort (false);
    ASSERT_EQ (factory.size(), 9);
    EXPECT_EQ (listed, factory);

    const auto folder = scratchFolder ("presets");
    const auto input = folder / "clip.wav";
    const auto signal = testSignal (2, Host::blockSize * blocksPerRender);
    writeFloatWav (input, signal);
    for (int i = 0; i < listing->getNumPrograms(); ++i)
    {
        const auto name = listing->getProgramName (i);
        SCOPED_TRACE (name);
        auto hosted = host.create();
        ASSERT_NE (hosted, nullptr);
        int program = 0;
        while (program < hosted->getNumPrograms() && hosted->getProgramName (program) != name)
            ++program;
        ASSERT_LT (program, hosted->getNumPrograms());
        hosted->setCurrentProgram (program);

        const auto expected = renderWithTool (input, { "--preset", name.toStdString() });
        ASSERT_EQ (expected.getNumSamples(), signal.getNumSamples());
        EXPECT_TRUE (bitIdentical (expected, render (*hosted, lv2PortParameter, { "preset", {} })));
    }
}

namespace
{
// Xlib ends the process on any X error unless a handler says otherwise;
// the two copies of JUCE in this process (the test's and the plug-in's)
// each hold atoms of their own connection, and errors between them are
// the test's business only, not a reason to stop.
struct ForgivingXErrors
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    ForgivingXErrors()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler"));
        forgive();
    }

    // JUCE sets a handler of its own as it opens a display.
    void forgive()
    {
        if (setHandler != nullptr)
        {
            const auto before = setHandler ([] (void*, void*)
                                            { return 0; });
            if (previous == nullptr)
                previous = before;
        }
    }

    ~ForgivingXErrors()
    {
        if (setHandler != nullptr)
            setHandler (previous);
        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    SetHandler setHandler = nullptr;
    Handler previous = nullptr;
};

struct PortWrite
{
    uint32_t port;
    float value;
};

// A state the host restores: the plug-in's own state text, under its key.
struct RestoredState
{
    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<RestoredState*> (handle);
        if (key != self.key)
            return nullptr;
        *size = self.text.size() + 1;
        *type = self.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.text.c_str();
    }

    LV2_URID key = 0, stringType = 0;
    std::string text;
};
} // namespace

// The editor as a host with a write function opens it (the host's own
// window as parent, the instance reached directly): a change made on the
// message thread (here a state the host restores there) goes to the
// changed parameters' control ports through the write function, in the
// parameters' units; a change that comes from the host on another thread
// (a control port in run()) is not sent back.
TEST (Lv2Binary, TheEditorWritesMessageThreadChangesToTheControlPorts)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (scripts/test.sh runs the suite under Xvfb)";

    const auto bundle = juce::File (SNARLIX_LV2_PATH);
    void* library = dlopen (bundle.getChildFile ("libSnarlix.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto pluginEntry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (pluginEntry, nullptr);
    ASSERT_NE (uiEntry, nullptr);
    const auto* descriptor = pluginEntry (0);
    const auto* uiDescriptor = uiEntry (0);
    ASSERT_NE (descriptor, nullptr);
    ASSERT_NE (uiDescriptor, nullptr);

    HostUridMap urids;
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature* pluginFeatures[] { &mapFeature, nullptr };
    const auto path = bundle.getFullPathName() + "/";
    auto* instance = descriptor->instantiate (descriptor, Host::sampleRate, path.toRawUTF8(), pluginFeatures);
    ASSERT_NE (instance, nullptr);

    ForgivingXErrors forgiving;
    juce::Component parent;
    parent.setSize (500, 700);
    parent.addToDesktop (0);
    forgiving.forgive();
    ASSERT_NE (parent.getWindowHandle(), nullptr);

    std::vector<PortWrite> writes;
    const LV2UI_Write_Function write = [] (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<std::vector<PortWrite>*> (controller)->push_back ({ port, *static_cast<const float*> (buffer) });
    };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature parentFeature { LV2_UI__parent, parent.getWindowHandle() };
    const LV2_Feature* uiFeatures[] { &mapFeature, &instanceAccess, &parentFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    auto* ui = uiDescriptor->instantiate (uiDescriptor, SNARLIX_LV2_URI, path.toRawUTF8(), write, &writes, &widget, uiFeatures);
    forgiving.forgive();
    ASSERT_NE (ui, nullptr);

    // A state with TONE 1.5 and MODE Hiss, the rest at their defaults.
    SnarlixAudioProcessor source;
    TestHelpers::setRaw (source, ParamIDs::tone, 1.5f);
    TestHelpers::setRaw (source, ParamIDs::mode, 2.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    RestoredState restored { urids.feature.map (&urids, (juce::String (SNARLIX_LV2_URI) + ":StateString").toRawUTF8()),
                             urids.feature.map (&urids, LV2_ATOM__String), state.toBase64Encoding().toStdString() };
    const auto* stateInterface = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    ASSERT_NE (stateInterface, nullptr);
    EXPECT_EQ (stateInterface->restore (instance, RestoredState::retrieve, &restored, 0, nullptr), LV2_STATE_SUCCESS);

    constexpr uint32_t tonePort = 9, modePort = 14;
    std::map<uint32_t, float> written;
    for (const auto& w : writes)
        written[w.port] = w.value;
    EXPECT_EQ (written, (std::map<uint32_t, float> { { tonePort, 1.5f }, { modePort, 2.0f } }));

    // The host moves TONE through its port, in run() on its own thread.
    writes.clear();
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    float tone = 1.8f;
    for (uint32_t ch = 0; ch < 2; ++ch)
    {
        descriptor->connect_port (instance, ch, audio.getWritePointer ((int) ch));
        descriptor->connect_port (instance, 2 + ch, audio.getWritePointer ((int) ch));
    }
    descriptor->connect_port (instance, tonePort, &tone);
    descriptor->activate (instance);
    std::thread audioThread ([&]
                             { descriptor->run (instance, 256); });
    audioThread.join();
    descriptor->deactivate (instance);
    EXPECT_TRUE (writes.empty()) << writes.size() << " writes, the first to port " << writes.front().port;

    uiDescriptor->cleanup (ui);
    descriptor->cleanup (instance);
}
