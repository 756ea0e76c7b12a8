// Runs one stereo file through our LV2 and through Debian's LV2 distortion
// plug-ins, all hosted by JUCE's own LV2 hosting, in blocks of 512, and
// prints each one's cost per stereo frame above a plain pass-through (the
// same host loop with no plug-in). Plug-ins with a mono main bus run as a
// pair of instances, one per channel, as hosts run them on a stereo track.
// Bundles are found on LV2_PATH (or JUCE's defaults, ~/.lv2 and /usr/lib/lv2).
//
// Everything is loaded first; then each round runs the file once through
// every plug-in and the pass-through, the order turned by one place each
// round, so that the machine's drift falls on all of them alike. The table
// gives medians over the rounds, and each plug-in's cost as a multiple of
// swh Valve's, taken round by round.
//
// Usage: snarlix-lv2-peers INPUT.wav [rounds]

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
constexpr int blockSize = 512;

struct Peer
{
    const char* label;
    juce::String uri;
    std::vector<std::pair<const char*, float>> parameters; // name, normalised value
};

std::vector<std::unique_ptr<juce::AudioPluginInstance>> load (juce::LV2PluginFormat& format, const juce::String& uri,
                                                              double rate, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "not installed";
        return {};
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    auto first = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    if (first == nullptr)
        return {};

    const bool mono = first->getMainBusNumInputChannels() < 2 || first->getMainBusNumOutputChannels() < 2;
    instances.push_back (std::move (first));
    if (mono)
        instances.push_back (format.createInstanceFromDescription (*found[0], rate, blockSize, error));
    if (instances.back() == nullptr)
        return {};
    return instances;
}

// Runs, in nanoseconds per stereo frame (the best of them).
double timeRuns (const juce::AudioBuffer<float>& input, std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, int runs)
{
    const int frames = input.getNumSamples();
    int width = 2;
    for (auto& p : instances)
        width = std::max (width, std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()));
    juce::AudioBuffer<float> work (width * 2, blockSize);
    juce::MidiBuffer midi;
    double best = 1.0e300;
    double checksum = 0.0;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int position = 0; position < frames; position += blockSize)
        {
            const int n = std::min (blockSize, frames - position);
            if (instances.size() == 2)
            {
                // One channel each, in buffers as wide as each instance wants.
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto& p = *instances[static_cast<size_t> (ch)];
                    const int w = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
                    juce::AudioBuffer<float> view (work.getArrayOfWritePointers() + ch * width, std::max (w, 1), n);
                    view.clear();
                    view.copyFrom (0, 0, input, ch, position, n);
                    p.processBlock (view, midi);
                    checksum += view.getSample (0, n - 1);
                }
            }
            else
            {
                juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), width, n);
                for (int ch = 0; ch < width; ++ch)
                    if (ch < 2)
                        view.copyFrom (ch, 0, input, ch, position, n);
                    else
                        view.clear (ch, 0, n);
                for (auto& p : instances)
                    p->processBlock (view, midi);
                checksum += view.getSample (0, n - 1);
            }
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count() / frames);
    }
    if (checksum == 1.2345) // keeps the results alive
        std::puts ("");
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: snarlix-lv2-peers INPUT.wav [rounds]" << std::endl;
        return 2;
    }
    const int runs = argc > 2 ? std::max (1, std::atoi (argv[2])) : 15;

    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])));
    if (reader == nullptr || reader->numChannels != 2)
    {
        std::cerr << "snarlix-lv2-peers: " << argv[1] << " is not a readable stereo file" << std::endl;
        return 1;
    }
    juce::AudioBuffer<float> input (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&input, 0, input.getNumSamples(), 0, true, true);
    const double rate = reader->sampleRate;

    juce::LV2PluginFormat format;
    juce::FileSearchPath paths = format.getDefaultLocationsToSearch();
    if (const char* lv2Path = std::getenv ("LV2_PATH"))
        paths = juce::FileSearchPath (juce::String (lv2Path).replaceCharacter (':', ';'));
    (void) format.searchPathsForPlugins (paths, true, false);

    const std::vector<Peer> peers {
        { "Snarlix Crunch (ours)", SNARLIX_LV2_URI, { { "Mode", 0.0f } } },
        { "Snarlix Potato (ours)", SNARLIX_LV2_URI, { { "Mode", 0.5f } } },
        { "Snarlix Hiss (ours)", SNARLIX_LV2_URI, { { "Mode", 1.0f } } },
        { "swh Amp at 0 dB (hosting overhead)", "http://plugin.org.uk/swh-plugins/amp", {} },
        { "mda Overdrive", "http://drobilla.net/plugins/mda/Overdrive", {} },
        { "Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator", {} },
        { "guitarix GxFuzz", "http://guitarix.sourceforge.net/plugins/gx_fuzz_#fuzz_", {} },
        { "guitarix Fuzz Face", "http://guitarix.sourceforge.net/plugins/gx_fuzzface_#_fuzzface_", {} },
        { "swh Valve saturation", "http://plugin.org.uk/swh-plugins/valve", {} },
    };

    struct Entry
    {
        const char* label;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<double> times, aboveBaseline, perValve;
    };
    std::vector<Entry> entries;
    entries.push_back ({ "pass-through (the host loop alone)", {}, {}, {}, {} });
    for (const auto& peer : peers)
    {
        juce::String error;
        auto instances = load (format, peer.uri, rate, error);
        if (instances.empty())
        {
            std::printf ("%s: skipped (%s)\n", peer.label, error.toRawUTF8());
            continue;
        }
        for (auto& p : instances)
        {
            for (const auto& [name, value] : peer.parameters)
                for (auto* parameter : p->getParameters())
                    if (parameter->getName (64) == name)
                        parameter->setValueNotifyingHost (value);
            p->enableAllBuses();
            p->prepareToPlay (rate, blockSize);
        }
        entries.push_back ({ peer.label, std::move (instances), {}, {}, {} });
    }
    size_t valve = 0;
    for (size_t e = 0; e < entries.size(); ++e)
        if (juce::String (entries[e].label).startsWith ("swh Valve"))
            valve = e;

    const double seconds = input.getNumSamples() / rate;
    for (auto& e : entries) // one untimed pass each, to warm up
        timeRuns (input, e.instances, 1);
    for (int round = 0; round < runs; ++round)
    {
        std::vector<double> t (entries.size());
        for (size_t k = 0; k < entries.size(); ++k)
        {
            const size_t e = (k + static_cast<size_t> (round)) % entries.size();
            t[e] = timeRuns (input, entries[e].instances, 1);
        }
        for (size_t e = 0; e < entries.size(); ++e)
        {
            entries[e].times.push_back (t[e]);
            entries[e].aboveBaseline.push_back (t[e] - t[0]);
            if (valve != 0)
                entries[e].perValve.push_back ((t[e] - t[0]) / (t[valve] - t[0]));
        }
    }

    const auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
    };
    std::printf ("%d frames (%.1f s) at %.0f Hz, blocks of %d, %d rounds, medians\n\n", input.getNumSamples(), seconds, rate, blockSize, runs);
    std::printf ("| Plug-in | instances | ns per frame | above pass-through | x swh Valve (above pass-through) | x realtime |\n");
    std::printf ("|---|---|---|---|---|---|\n");
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const double cost = median (entries[e].times);
        const juce::String perValve = e == 0 || valve == 0 ? juce::String ("-") : juce::String (median (entries[e].perValve), 2);
        std::printf ("| %s | %d | %.1f | %.1f | %s | %.0f |\n", entries[e].label, static_cast<int> (entries[e].instances.size()), cost,
                     e == 0 ? 0.0 : median (entries[e].aboveBaseline), perValve.toRawUTF8(), 1.0e9 / rate / cost);
    }
    for (auto& e : entries)
        for (auto& p : e.instances)
            p->releaseResources();
    return 0;
}
