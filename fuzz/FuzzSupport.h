#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"
#include "State/StateRestore.h"
#include "StateSnapshot.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// What both fuzz targets share: one processor for the whole run (inputs
// follow each other like a host's calls on one instance), a snapshot of
// everything a refused input must leave alone, and the checks that hold
// after any input. A broken invariant aborts, so libFuzzer keeps the input.
namespace FuzzSupport
{
using StateSnapshot::allIds;
using StateSnapshot::Snapshot;

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline Snapshot take (SnarlixAudioProcessor& p)
{
    return Snapshot::of (p);
}

// After any input: every parameter finite and inside its range, in the
// parameter object as in the raw value the audio thread reads.
inline void checkParameters (SnarlixAudioProcessor& p)
{
    auto& apvts = p.getValueTreeState();
    for (const auto* id : allIds)
    {
        const auto raw = apvts.getRawParameterValue (id)->load();
        auto* param = apvts.getParameter (id);
        const auto& range = param->getNormalisableRange();
        const auto normalised = param->getValue();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end || ! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
        {
            std::fprintf (stderr, "fuzz: %s raw %g, normalised %g\n", id, static_cast<double> (raw), static_cast<double> (normalised));
            fail ("a parameter value is NaN, infinite or out of range");
        }
    }
}

// The fuzzers write preset files: they run only where the preset folder is
// inside the scratch home that scripts/fuzz.sh sets up, never in a real one.
inline void requireScratchHome()
{
    const char* scratch = std::getenv ("SNARLIX_FUZZ_HOME");
    if (scratch == nullptr || ! Service::PresetManager::defaultDirectory().isAChildOf (juce::File (juce::String::fromUTF8 (scratch))))
    {
        std::fprintf (stderr, "fuzz: run me through scripts/fuzz.sh (HOME must be a scratch folder named by SNARLIX_FUZZ_HOME)\n");
        std::exit (2);
    }
}

// The longest input worth trying, as scripts/fuzz.sh passes it to libFuzzer
// (-max_len): well past every bound of the readers, so inputs reach them.
inline constexpr size_t maxInputBytes = size_t (1) << 20;

// Made once and never destroyed: libFuzzer ends the process with exit(),
// after the framework's own statics are gone, so tearing down here would
// free them a second time. Both stay reachable, so no leak is reported.
inline SnarlixAudioProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new SnarlixAudioProcessor();
    (void) juce;
    return *instance;
}

// What the plug-in takes: a document the reader returned, with our root,
// whose saves the reader would take again.
inline bool ours (const std::unique_ptr<juce::XmlElement>& xml)
{
    return xml != nullptr && xml->hasTagName (Snarlix::treeType) && Service::isRestorable (processor().getValueTreeState(), *xml);
}
// The state and preset targets' LLVMFuzzerInitialize: refuse a real home,
// and make the processor before the first input.
inline int initialise()
{
    requireScratchHome();
    (void) processor();
    return 0;
}
} // namespace FuzzSupport
