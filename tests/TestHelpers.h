#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <cstring>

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
