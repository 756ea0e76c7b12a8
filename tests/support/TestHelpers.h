#pragma once

#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"

#include <chrono>
#include <cstring>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
namespace juce
{
// The framework's own step of its message loop (juce_linux_Messaging.cpp,
// juce_win32_Messaging.cpp).
// Plug-in builds permit no modal loops, so this is the one way a test can
// deliver posted messages: clicks, async calls, timers, window events.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace TestHelpers
{
// Sets a parameter the way a host or a control does: through the
// parameter object, in normalised form, so the framework's snapping and
// tree mirroring apply.
inline void setRaw (SnarlixAudioProcessor& p, const char* id, float raw)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (raw));
}

inline float raw (SnarlixAudioProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// The first component of the given kind below parent, depth first: how a
// test finds a control inside the editor or a drop-down's parts.
template <typename Control>
Control* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* control = dynamic_cast<Control*> (child))
            return control;
        if (auto* inner = findChild<Control> (*child))
            return inner;
    }
    return nullptr;
}

inline uint32_t bits (float f)
{
    uint32_t b;
    std::memcpy (&b, &f, sizeof b);
    return b;
}

inline float fromBits (uint32_t b)
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

// A state far from the defaults, so that a restore that wrongly resets or
// half-applies anything shows.
inline void setAwayFromDefaults (SnarlixAudioProcessor& p)
{
    setRaw (p, ParamIDs::tone, 1.37f);
    setRaw (p, ParamIDs::power, 1.5f);
    setRaw (p, ParamIDs::inGain, 2.25f);
    setRaw (p, ParamIDs::outGain, 0.5f);
    setRaw (p, ParamIDs::bypass, 1.0f);
    setRaw (p, ParamIDs::mode, 2.0f);
    p.getValueTreeState().state.setProperty (Service::PresetManager::presetNameProperty, "Marked", nullptr);
}

// Index and values of the first differing sample, for a readable failure.
inline ::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
        return ::testing::AssertionFailure() << "shape " << actual.getNumChannels() << "x" << actual.getNumSamples()
                                             << ", expected " << expected.getNumChannels() << "x" << expected.getNumSamples();

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const float e = expected.getSample (ch, i);
            const float a = actual.getSample (ch, i);
            if (std::memcmp (&e, &a, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i << ": expected " << e << ", got " << a;
        }
    return ::testing::AssertionSuccess();
}

// Hands the audio to `process` in place, a block of blockSize samples at a
// time (the last one shorter), as a host plays a track.
template <typename Process>
void forEachBlock (juce::AudioBuffer<float>& audio, int blockSize, Process&& process)
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                        juce::jmin (blockSize, audio.getNumSamples() - start));
        process (block);
    }
}

// Delivers one pending message; false when there was none to deliver.
inline bool dispatchOneMessage()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    return juce::dispatchNextMessageOnSystemQueue (true);
#else
    return false;
#endif
}

// Delivers pending messages until `done` holds or the time-out passes;
// says whether it held.
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int timeoutMilliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (! dispatchOneMessage())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

// Delivers pending messages for a while, for what no condition can show
// (that nothing more arrives, or that timers get their turns).
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    pumpMessagesUntil ([&]
                       { return std::chrono::steady_clock::now() >= end; },
                       milliseconds + 1000);
}

inline void process (SnarlixAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// How many values the instance's noise generator has given since its last
// reset: the position of its next value in the sequence a reset generator
// gives (-1 beyond the limit). It takes that next value itself.
inline int noiseDrawsSinceReset (SnarlixAudioProcessor& p, int limit = 1 << 20)
{
    const int next = p.getNoiseGenerator().next();
    FuzzEngine::NoiseGenerator fresh;
    fresh.reset();
    for (int k = 0; k <= limit; ++k)
        if (fresh.next() == next)
            return k;
    return -1;
}
} // namespace TestHelpers
