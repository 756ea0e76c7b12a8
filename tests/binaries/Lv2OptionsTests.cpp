// The built LV2's entry point called directly, as a host's loader calls it,
// with the start-up options in the shapes hosts really send. JUCE's own
// hosting always sends one shape, so it cannot show this: Audacity types
// buf-size:maxBlockLength atom:Int with an 8-byte value, others give 4
// bytes or an atom:Long, and a host may leave the option out.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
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
