#include "HostileAudio.h"

#include <fstream>

// Writes the renderer tests' good and hostile audio files into a folder:
// the audio fuzzer's seeds, generated instead of committed.
int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
        return 1;
    for (const auto& cases : { HostileAudio::goodCases(), HostileAudio::hostileCases() })
        for (const auto& c : cases)
            std::ofstream (folder.getChildFile (c.name.c_str()).getFullPathName().toStdString(), std::ios::binary) << c.bytes;
    return 0;
}
