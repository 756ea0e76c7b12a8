#pragma once

// The built LV2 through JUCE's LV2 hosting (which reads the bundle with
// lilv), as a host that drives the parameters through their patch
// properties, and as one that drives them through their control ports.

#include "Lv2Metadata.h"
#include "PluginHostHarness.h"

namespace Lv2Hosting
{
// LV2 hosts see them as properties named by the plug-in's URI and the ID.
inline juce::AudioProcessorParameter* lv2Parameter (juce::AudioProcessor& processor, const char* id)
{
    const auto wanted = juce::String ("des:") + SNARLIX_LV2_URI + ":" + id;
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}

inline juce::String portSymbol (const char* id)
{
    for (const auto& [paramID, symbol] : ParamIDs::lv2PortSymbols)
        if (juce::String (paramID) == id)
            return symbol;
    return {};
}

// ... and as control ports, which JUCE's hosting names by their symbols.
inline juce::AudioProcessorParameter* lv2PortParameter (juce::AudioProcessor& processor, const char* id)
{
    const auto wanted = "sym:" + portSymbol (id);
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}

inline std::unique_ptr<juce::AudioPluginFormat> makeLv2Format()
{
    Lv2Metadata::installLv2Bundle();
    return std::make_unique<juce::LV2PluginFormat>();
}

// The LV2 wrapper publishes one fixed set of ports, the default stereo
// layout, so an LV2 host cannot play the plug-in in mono.
inline const PluginHost::HostedFormat lv2Format { makeLv2Format, SNARLIX_LV2_URI, lv2Parameter, false };
inline const PluginHost::HostedFormat lv2PortFormat { makeLv2Format, SNARLIX_LV2_URI, lv2PortParameter, false };
} // namespace Lv2Hosting
