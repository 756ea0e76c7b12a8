// Loads a VST3 bundle through the framework's VST3 hosting, as a host
// does, plays one block through it and prints what the host sees.
//
//   snarlix-vst3-probe PATH/Snarlix.vst3

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: snarlix-vst3-probe BUNDLE.vst3\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::String (juce::CharPointer_UTF8 (argv[1])));
    if (types.isEmpty())
    {
        std::cerr << "snarlix-vst3-probe: no plug-in found in " << argv[1] << "\n";
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types.getFirst(), 48000.0, 256, error);
    if (instance == nullptr)
    {
        std::cerr << "snarlix-vst3-probe: cannot load " << argv[1] << ": " << error << "\n";
        return 1;
    }

    instance->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            block.setSample (channel, i, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);
    instance->releaseResources();

    // A fuzz at its defaults changes a constant half-scale signal.
    const bool shaped = block.getSample (0, 128) != 0.5f;
    const auto& d = *types.getFirst();
    std::cout << d.name << " | " << d.manufacturerName << " | " << d.version << " | "
              << d.pluginFormatName << " | " << (shaped ? "shapes audio" : "passes audio unchanged") << "\n";
    return shaped ? 0 : 1;
}
