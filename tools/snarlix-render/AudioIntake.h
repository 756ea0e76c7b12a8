#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <variant>

// The renderer's only way in for audio files. The container is walked and
// checked first, in time and memory bounded by the file's size, so no
// length field is trusted beyond what the file holds; only then does one
// of JUCE's readers decode it. WAV and AIFF reach JUCE's reader as a
// canonical header in front of the file's own sample bytes, so JUCE parses
// none of their other chunks.
struct AudioInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    // Set when a read of the file came back short after the checks (the file
    // shrank, or the disk failed): the decoded audio is then incomplete.
    std::shared_ptr<bool> shortRead = std::make_shared<bool> (false);
};

// The opened input, or why it cannot be rendered: a phrase that follows
// "cannot read <INPUT>: ".
std::variant<AudioInput, juce::String> openAudioInput (const juce::File& file);
