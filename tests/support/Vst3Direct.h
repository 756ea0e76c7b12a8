#pragma once

// The built VST3's component driven through its own interfaces, as a bare
// host drives it: set-ups, process calls of any sample count with
// parameter changes, and the state written into a host stream. JUCE's
// hosting, through which the module is loaded, never sends a block longer
// than it set up for, a NaN, or a stream that takes only part of a state.

#include "PluginHostHarness.h"
#include "Vst3UnderTest.h"

#include <cstring>
#include <vector>

// The VST3 SDK's headers warn where JUCE's own code does not look; JUCE
// includes them under the same guard.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace Vst3Direct
{
using namespace Steinberg;

// The host's objects live on the test's stack; their counts only balance.
#define SNARLIX_STACK_UNKNOWN(Interface)                                                                             \
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override                                       \
    {                                                                                                                \
        if (FUnknownPrivate::iidEqual (wanted, Interface::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid)) \
        {                                                                                                            \
            *obj = static_cast<Interface*> (this);                                                                   \
            return kResultOk;                                                                                        \
        }                                                                                                            \
        *obj = nullptr;                                                                                              \
        return kNoInterface;                                                                                         \
    }                                                                                                                \
    uint32 PLUGIN_API addRef() override                                                                              \
    {                                                                                                                \
        return 1;                                                                                                    \
    }                                                                                                                \
    uint32 PLUGIN_API release() override                                                                             \
    {                                                                                                                \
        return 1;                                                                                                    \
    }

// One point per parameter, at the start of the block.
class ParameterChanges : public Vst::IParameterChanges
{
public:
    virtual ~ParameterChanges() = default;

    void add (Vst::ParamID id, double value) { queues.push_back ({ id, value }); }

    SNARLIX_STACK_UNKNOWN (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    struct Queue : public Vst::IParamValueQueue
    {
        Queue (Vst::ParamID i, double v)
            : id (i), value (v) {}
        virtual ~Queue() = default;

        SNARLIX_STACK_UNKNOWN (Vst::IParamValueQueue)

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            offset = 0;
            v = value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        Vst::ParamID id;
        double value;
    };

    std::vector<Queue> queues;
};

// A host's stream in memory that takes at most `capacity` bytes in all, as
// a full disk does, and says how many it took.
class WriteStream : public IBStream
{
public:
    explicit WriteStream (size_t cap = SIZE_MAX)
        : capacity (cap) {}
    virtual ~WriteStream() = default;

    SNARLIX_STACK_UNKNOWN (IBStream)

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto n = std::min (static_cast<size_t> (std::max (0, numBytes)), capacity - std::min (capacity, bytes.getSize()));
        bytes.append (buffer, n);
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<int32> (n);
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = static_cast<int64> (bytes.getSize());
        return kResultTrue;
    }

    juce::MemoryBlock bytes;

private:
    size_t capacity;
};

// The built module as JUCE's hosting loads it: a Linux host is given the
// bundle, JUCE 7.0.5's Windows host only the DLL inside it.
inline PluginHost::HostedFormat format()
{
#if JUCE_WINDOWS
    const char* module = Vst3UnderTest::binary();
#else
    const char* module = Vst3UnderTest::bundle();
#endif
    return { []
             { return std::make_unique<juce::VST3PluginFormat>(); },
             module, [] (juce::AudioProcessor&, const char*) -> juce::AudioProcessorParameter*
             { return nullptr; },
             true };
}

// Stereo in, stereo out, in separate buffers, as hosts mostly give them.
class Component
{
public:
    explicit Component (const PluginHost::Host& host)
        : hosted (host.create())
    {
        if (hosted == nullptr)
            return;
        struct Find : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } find;
        hosted->getExtensions (find);
        component = find.component;
        if (component != nullptr)
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~Component()
    {
        stop();
        if (processor != nullptr)
            processor->release();
    }

    bool loaded() const { return processor != nullptr; }

    tresult setUp (int32 maxSamplesPerBlock)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxSamplesPerBlock, PluginHost::Host::sampleRate };
        return processor->setupProcessing (setup);
    }

    void start()
    {
        for (const auto direction : { Vst::kInput, Vst::kOutput })
            component->activateBus (Vst::kAudio, direction, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
        started = true;
    }

    void stop()
    {
        if (! started)
            return;
        processor->setProcessing (false);
        component->setActive (false);
        started = false;
    }

    // One process call over the buffers from the given sample on, of
    // numSamples (which may be anything a host sends).
    tresult process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, int32 numSamples,
                     int offset = 0, ParameterChanges* changes = nullptr)
    {
        float* ins[2] = { const_cast<float*> (in.getReadPointer (0, offset)), const_cast<float*> (in.getReadPointer (1, offset)) };
        float* outs[2] = { out.getWritePointer (0, offset), out.getWritePointer (1, offset) };
        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    // The VST3 identifier of one of the plug-in's parameters.
    Vst::ParamID idOf (const char* id) const
    {
        const auto& order = PluginHost::parameterOrder;
        const auto index = static_cast<int> (std::find_if (std::begin (order), std::end (order), [&] (const char* p)
                                                           { return std::strcmp (p, id) == 0; }) -
                                             std::begin (order));
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted->getParameters()[index]);
        return parameter == nullptr ? 0 : static_cast<Vst::ParamID> (parameter->getParameterID().getLargeIntValue());
    }

    std::unique_ptr<juce::AudioPluginInstance> hosted;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;

private:
    bool started = false;
};

#undef SNARLIX_STACK_UNKNOWN
} // namespace Vst3Direct
