#pragma once

// Which VST3 bundle the tests of the built module load: the one this build
// made, or another copy of it named on the suite's command line with
// --vst3-bundle=PATH (the one an installer put where hosts look).

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace Vst3UnderTest
{
struct Paths
{
    std::string bundle;
    std::string binary; // the module file inside it, as the system opens it
};

inline Paths pathsOf (const std::string& bundle)
{
#if JUCE_WINDOWS
    return { bundle, bundle + "/Contents/x86_64-win/Snarlix.vst3" };
#else
    return { bundle, bundle + "/Contents/x86_64-linux/Snarlix.so" };
#endif
}

inline Paths& paths()
{
    static Paths p = pathsOf (SNARLIX_VST3_PATH);
    return p;
}

inline const char* bundle()
{
    return paths().bundle.c_str();
}

inline const char* binary()
{
    return paths().binary.c_str();
}

// Takes --vst3-bundle=PATH out of the arguments; returns false when the
// option names no folder.
inline bool takeFromCommandLine (int& argc, char** argv)
{
    static const char option[] = "--vst3-bundle=";
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], option, sizeof (option) - 1) == 0)
        {
            paths() = pathsOf (argv[i] + sizeof (option) - 1);
            ok = juce::File (juce::String::fromUTF8 (bundle())).isDirectory();
        }
        else
        {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}
} // namespace Vst3UnderTest
