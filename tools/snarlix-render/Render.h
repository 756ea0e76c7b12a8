#pragma once

#include "RenderOptions.h"

#include <functional>

class SnarlixAudioProcessor;

// Why a render did not happen: a one-line message and the exit status.
struct RenderError
{
    enum Status
    {
        badCommandLine = 2, // the user asked for something that cannot be
        fileProblem = 1     // a file could not be read or written
    };

    Status status;
    juce::String message;
};

struct RenderHooks
{
    // Called with the temporary output file just before it is created, and
    // with juce::File() once it is gone (renamed into place or deleted).
    std::function<void (const juce::File&)> temporaryFileChanged;
    // Called with the input's length in seconds before the first block, then
    // after every block with the fraction done.
    std::function<void (double)> started;
    std::function<void (double)> progress;
    // Non-fatal remarks, e.g. a value rounded to the parameter's step.
    std::function<void (const juce::String&)> note;
};

// Loads the preset asked for, then sets each parameter given on the command
// line through the processor's own parameter objects, as a host would.
std::optional<RenderError> applySettings (SnarlixAudioProcessor&, const RenderOptions&, const RenderHooks&);

// Reads INPUT, runs it through a fresh processor block by block and writes
// OUTPUT through a temporary file beside it, renamed into place at the end.
std::optional<RenderError> renderFile (const RenderOptions&, const RenderHooks&);
