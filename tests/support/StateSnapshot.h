#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <array>
#include <cstring>
#include <ostream>

// What a refused state blob or preset file must leave alone: every raw
// parameter value, "presetName" and "version". Shared by the tests and the
// fuzz targets.
namespace StateSnapshot
{
inline constexpr const auto& allIds = ParamIDs::all;

struct Snapshot
{
    std::array<float, ParamIDs::all.size()> values {};
    juce::String presetName;
    bool hasVersion = false;
    juce::String version;

    static Snapshot of (SnarlixAudioProcessor& p)
    {
        Snapshot s;
        auto& apvts = p.getValueTreeState();
        for (size_t i = 0; i < allIds.size(); ++i)
            s.values[i] = apvts.getRawParameterValue (allIds[i])->load();
        s.presetName = apvts.state.getProperty (Service::PresetManager::presetNameProperty).toString();
        s.hasVersion = apvts.state.hasProperty (Snarlix::versionProperty);
        s.version = apvts.state.getProperty (Snarlix::versionProperty).toString();
        return s;
    }

    bool operator== (const Snapshot& o) const
    {
        // Bit patterns: a NaN that stays the same NaN is no change (the
        // range checks catch NaN itself).
        return std::memcmp (values.data(), o.values.data(), sizeof (values)) == 0 && presetName == o.presetName && hasVersion == o.hasVersion && version == o.version;
    }
    bool operator!= (const Snapshot& o) const { return ! (*this == o); }
};

// Lets GoogleTest print a snapshot in a failure message.
inline void PrintTo (const Snapshot& s, std::ostream* os)
{
    for (size_t i = 0; i < s.values.size(); ++i)
        *os << allIds[i] << "=" << s.values[i] << " ";
    *os << "presetName=\"" << s.presetName << "\" version=" << (s.hasVersion ? s.version : "(none)");
}
} // namespace StateSnapshot
