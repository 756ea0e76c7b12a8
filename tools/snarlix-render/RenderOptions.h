#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The command line of snarlix-render, parsed but not yet checked against the
// plug-in's parameter ranges (that needs the processor, see Render.h).
struct RenderOptions
{
    // A number as the user typed it, so messages can quote it unchanged.
    struct Value
    {
        double number = 0.0;
        juce::String text;
    };

    std::optional<Value> tone, power, inGain, outGain;
    std::optional<juce::String> mode;
    bool bypass = false;
    std::optional<juce::String> presetName;
    std::optional<juce::String> presetFile;
    int blockSize = 512;
    std::optional<int> bitDepth; // 16, 24 or 32 (32-bit float); unset: by format
    juce::String input, output;
    bool showHelp = false;
    bool showVersion = false;
};

struct ParseResult
{
    std::optional<RenderOptions> options; // set on success
    juce::String error;                   // one line, set on failure
};

// Accepts "--name value" and "--name=value"; "--" ends the options.
ParseResult parseRenderCommandLine (const juce::StringArray& args);

juce::String renderUsage();
