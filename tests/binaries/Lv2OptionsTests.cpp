// The built LV2's entry point called directly, as a host's loader calls it,
// with the start-up options in the shapes hosts really send. JUCE's own
// hosting always sends one shape, so it cannot show this: Audacity types
// buf-size:maxBlockLength atom:Int with an 8-byte value, others give 4
// bytes or an atom:Long, and a host may leave the option out.

#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <lv2/atom/atom.h>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
#include <lv2/atom/forge.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// A host's URID map: a URI's number is its place in the list, from 1.
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;
        const auto [it, added] = uris.emplace (uri, (LV2_URID) uris.size() + 1);
        return it->second;
    }

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map feature { this, map };
};

struct OptionCase
{
    const char* name;
    const char* type; // nullptr: the option is left out
    std::vector<uint8_t> value;
};

template <typename T>
std::vector<uint8_t> bytesOf (T value)
{
    std::vector<uint8_t> bytes (sizeof (T));
    std::memcpy (bytes.data(), &value, sizeof (T));
    return bytes;
}

// Ports as the bundle's dsp.ttl declares them.
enum Port : uint32_t
{
    audioIn1,
    audioIn2,
    audioOut1,
    audioOut2,
    eventsIn,
    eventsOut,
    latency,
};
} // namespace

// Every shape must give an instance that plays like the processor, in
// blocks up to the length the host announced.
TEST (Lv2Binary, StartsWithTheBlockLengthInEveryShapeHostsSend)
{
    const auto bundle = juce::File (SNARLIX_LV2_PATH);
    void* library = dlopen (bundle.getChildFile ("libSnarlix.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    ASSERT_NE (entry, nullptr);
    const auto* descriptor = entry (0);
    ASSERT_NE (descriptor, nullptr);
    ASSERT_STREQ (descriptor->URI, SNARLIX_LV2_URI);

    const std::vector<OptionCase> cases {
        { "Int, 4 bytes", LV2_ATOM__Int, bytesOf<int32_t> (1024) },
        { "Int, 8 bytes (Audacity)", LV2_ATOM__Int, bytesOf<int64_t> (1024) },
        { "Long, 8 bytes", LV2_ATOM__Long, bytesOf<int64_t> (1024) },
        { "Long, 4 bytes", LV2_ATOM__Long, bytesOf<int32_t> (1024) },
        { "Float", LV2_ATOM__Float, bytesOf<float> (1024.0f) },
        { "Int, 2 bytes", LV2_ATOM__Int, bytesOf<int16_t> (1024) },
        { "Int, zero", LV2_ATOM__Int, bytesOf<int32_t> (0) },
        { "Int, negative", LV2_ATOM__Int, bytesOf<int64_t> (-1) },
        { "Int, absurd", LV2_ATOM__Long, bytesOf<int64_t> (int64_t { 1 } << 40) },
        { "a string", LV2_ATOM__String, { '1', '0', '2', '4', 0 } },
        { "left out", nullptr, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UridMap urids;
        std::vector<LV2_Options_Option> options;
        if (c.type != nullptr)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.feature.map (&urids, LV2_BUF_SIZE__maxBlockLength),
                                 (uint32_t) c.value.size(), urids.feature.map (&urids, c.type), c.value.data() });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        const auto path = bundle.getFullPathName() + "/";
        auto* instance = descriptor->instantiate (descriptor, 48000.0, path.toRawUTF8(), features);
        ASSERT_NE (instance, nullptr);

        // A short block and one of the option's length; a host that asks for
        // bounded blocks never sends more than it announced (JUCE asserts on
        // that), and the fallback for an unusable option is longer still.
        for (const int frames : { 256, 1024 })
        {
            SCOPED_TRACE (frames);
            juce::AudioBuffer<float> input (2, frames), output (2, frames);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < frames; ++i)
                    input.setSample (ch, i, 1.7f * std::sin (0.0123f * (float) (i + 97 * ch)));
            output.clear();

            std::vector<uint64_t> eventsInMemory (8), eventsOutMemory (1024);
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsInMemory.data());
            in->atom = { sizeof (LV2_Atom_Sequence_Body), urids.feature.map (&urids, LV2_ATOM__Sequence) };
            in->body = { 0, 0 };
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOutMemory.data());
            out->atom = { (uint32_t) (eventsOutMemory.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), 0 };
            float reportedLatency = -1.0f;

            descriptor->connect_port (instance, audioIn1, input.getWritePointer (0));
            descriptor->connect_port (instance, audioIn2, input.getWritePointer (1));
            descriptor->connect_port (instance, audioOut1, output.getWritePointer (0));
            descriptor->connect_port (instance, audioOut2, output.getWritePointer (1));
            descriptor->connect_port (instance, eventsIn, in);
            descriptor->connect_port (instance, eventsOut, out);
            descriptor->connect_port (instance, latency, &reportedLatency);
            descriptor->activate (instance);
            descriptor->run (instance, (uint32_t) frames);
            descriptor->deactivate (instance);

            SnarlixAudioProcessor processor;
            processor.prepareToPlay (48000.0, frames);
            auto expected = input;
            TestHelpers::process (processor, expected);
            EXPECT_TRUE (TestHelpers::bitIdentical (expected, output));
            EXPECT_EQ (reportedLatency, 0.0f);
        }
        descriptor->cleanup (instance);
    }
    // The library stays loaded: JUCE's leak checks and static objects run
    // at exit, as in a host.
}

//==============================================================================
namespace
{
// One instance of the built LV2, made as a host makes it, announcing a
// block length of 256; parameters go in as patch:Set events, as hosts send
// them, in the plain units of the bundle's description.
class Lv2Instance
{
public:
    static constexpr int32_t announced = 256;

    Lv2Instance()
    {
        const auto bundle = juce::File (SNARLIX_LV2_PATH);
        library = dlopen (bundle.getChildFile ("libSnarlix.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (announced), map (LV2_ATOM__Int), &announced });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        optionsFeature.data = options.data();
        // JUCE takes only hosts that promise blocks no longer than they
        // announce; hosts promise it and still send longer ones.
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        const auto path = bundle.getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, 48000.0, path.toRawUTF8(), features);
        if (handle != nullptr)
            descriptor->activate (handle);
        clearEvents();
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        // The library stays loaded, as in the test above.
    }

    bool loaded() const { return handle != nullptr; }

    // Events for the next run only.
    void set (std::initializer_list<std::pair<const char*, float>> values)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inEventMemory.data()), inEventMemory.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [id, value] : values)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map ((std::string (SNARLIX_LV2_URI) + ":" + id).c_str()));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // One run over the buffers from the given frame on.
    void run (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, uint32_t frames, int offset = 0)
    {
        auto* outEvents = reinterpret_cast<LV2_Atom_Sequence*> (outEventMemory.data());
        outEvents->atom = { (uint32_t) (outEventMemory.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), 0 };
        descriptor->connect_port (handle, audioIn1, const_cast<float*> (in.getReadPointer (0, offset)));
        descriptor->connect_port (handle, audioIn2, const_cast<float*> (in.getReadPointer (1, offset)));
        descriptor->connect_port (handle, audioOut1, out.getWritePointer (0, offset));
        descriptor->connect_port (handle, audioOut2, out.getWritePointer (1, offset));
        descriptor->connect_port (handle, eventsIn, inEventMemory.data());
        descriptor->connect_port (handle, eventsOut, outEvents);
        descriptor->connect_port (handle, latency, &reportedLatency);
        descriptor->run (handle, frames);
        clearEvents();
    }

private:
    LV2_URID map (const char* uri) { return urids.feature.map (&urids, uri); }

    void clearEvents()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (inEventMemory.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    UridMap urids;
    std::vector<LV2_Options_Option> options;
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    std::vector<uint64_t> inEventMemory = std::vector<uint64_t> (512), outEventMemory = std::vector<uint64_t> (4096);
    float reportedLatency = 0.0f;
};

juce::AudioBuffer<float> lv2Signal (int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, 1.3f * std::sin (0.0071f * static_cast<float> (i % 9973 + 131 * ch)));
    return buffer;
}
} // namespace

// Hosts run more frames than they announced. Each run plays bit for bit as
// the same frames run in blocks of the announced length (Hiss, whose noise
// is drawn frame by frame in order, so pieces out of order would show).
TEST (Lv2Binary, RunsLongerThanAnnouncedPlayAsInAnnouncedBlocks)
{
    for (const int length : { 512, 4096, (1 << 20) + 17 })
    {
        SCOPED_TRACE (length);
        const auto in = lv2Signal (length);
        const auto render = [&] (int blockLength)
        {
            juce::AudioBuffer<float> out (2, length);
            out.clear();
            Lv2Instance instance;
            EXPECT_TRUE (instance.loaded());
            if (! instance.loaded())
                return out;
            instance.set ({ { ParamIDs::mode, 2.0f }, { ParamIDs::tone, 1.7f }, { ParamIDs::power, 1.4f }, { ParamIDs::outGain, 1.5f } });
            for (int done = 0; done < length; done += blockLength)
                instance.run (in, out, (uint32_t) std::min (blockLength, length - done), done);
            return out;
        };
        const auto inAnnouncedBlocks = render (Lv2Instance::announced);
        EXPECT_TRUE (TestHelpers::bitIdentical (inAnnouncedBlocks, render (length)));
        EXPECT_FALSE (TestHelpers::bitIdentical (inAnnouncedBlocks, in)) << "the settings did not reach the plug-in";
    }
}

// A patch:Set whose value is no number leaves the parameter as it was: the
// next run plays as the one before.
TEST (Lv2Binary, PatchSetOfANonFiniteValueLeavesTheParameterAsItWas)
{
    const auto in = lv2Signal (Lv2Instance::announced);
    for (const auto* id : { ParamIDs::tone, ParamIDs::bypass, ParamIDs::mode, ParamIDs::inGain })
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (std::string (id) + " = " + std::to_string (bad));
            Lv2Instance instance;
            ASSERT_TRUE (instance.loaded());
            // Potato keeps nothing from one run to the next.
            instance.set ({ { ParamIDs::mode, 1.0f }, { ParamIDs::tone, 1.7f }, { ParamIDs::power, 1.4f }, { ParamIDs::outGain, 1.5f } });
            juce::AudioBuffer<float> first (2, in.getNumSamples()), second (2, in.getNumSamples());
            instance.run (in, first, (uint32_t) in.getNumSamples());
            instance.set ({ { id, bad } });
            instance.run (in, second, (uint32_t) in.getNumSamples());
            EXPECT_TRUE (TestHelpers::bitIdentical (first, second));
        }
}
