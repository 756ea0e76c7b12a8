#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// Keeps the user's presets: XML snapshots of the whole parameter tree, one
// file per preset in a folder that every instance shares. The current
// preset's name lives in the tree itself ("presetName"), so it travels with
// the host's project. Failures leave everything as it was; the operations
// the preset bar reports to the user (a save that could not be written)
// also say why.
class PresetManager : private juce::ValueTree::Listener
{
public:
    // The preset folder, worked out on the first call and the same for
    // every instance from then on. Not a static object: on Windows the
    // shell's folder lookup must not run while the library is being loaded.
    static const juce::File& defaultDirectory();
    static const juce::String extension;
    static const juce::String presetNameProperty;

    explicit PresetManager (juce::AudioProcessorValueTreeState&);
    ~PresetManager() override;

    void savePreset (const juce::String& presetName);
    // savePreset, saying whether the file is in place, and if not, why (one
    // short sentence for the user). The preset becomes the current one only
    // once its file is written; a failed save changes nothing, and an
    // existing file of that name is kept as it was.
    juce::Result trySavePreset (const juce::String& presetName);
    // Moves the preset's file to the trash; the current name is cleared
    // when it was the one deleted.
    void deletePreset (const juce::String& presetName);
    void loadPreset (const juce::String& presetName);
    // loadPreset, saying whether the preset was taken; false when there is
    // no such file or it is refused, and then nothing has changed.
    bool tryLoadPreset (const juce::String& presetName);
    int loadNextPreset();
    int loadPreviousPreset();
    juce::StringArray getAllPresets() const;
    juce::String getCurrentPreset() const;

    // The file a preset name stands for, or an invalid File when the name
    // is empty or would reach outside the preset folder.
    static juce::File fileForPreset (const juce::String& presetName);

private:
    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Value currentPreset;
};
} // namespace Service
