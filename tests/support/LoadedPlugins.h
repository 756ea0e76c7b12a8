#pragma once

// Which copy of Snarlix a host really loaded: the plug-in binaries (the
// LV2's libSnarlix.so, the VST3's Snarlix.so) mapped into its processes.
// A machine can hold a system-wide Snarlix (the Debian package puts one in
// /usr/lib/lv2 and /usr/lib/vst3) of another version than the build under
// test; a host that found that one would test it instead. Every host test
// checks that what its host mapped is the build under test: the build's
// own artefacts or the copies the test made in its scratch HOME.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "ProcFiles.h"

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace LoadedPlugins
{
inline bool isPluginBinary (const std::string& path)
{
    const auto name = path.substr (path.rfind ('/') + 1);
    return name == "libSnarlix.so" || name == "Snarlix.so";
}

// The Snarlix plug-in binaries the processes have mapped.
inline std::set<std::string> in (const std::vector<pid_t>& pids)
{
    std::set<std::string> found;
    for (const auto pid : pids)
        for (const auto& file : ProcFiles::mappedFiles (pid))
            if (isPluginBinary (file))
                found.insert (file);
    return found;
}

inline std::set<std::string> inThisProcess()
{
    return in ({ getpid() });
}

inline std::string resolved (const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath (path.c_str(), buffer) != nullptr ? std::string (buffer) : path;
}

// The folders the build under test lives in, as the kernel names mapped
// files (links resolved): the build's artefacts and the test's HOME.
inline std::vector<std::string> foldersOfTheBuild()
{
    std::vector<std::string> folders;
    // .../Snarlix_artefacts/<config>/VST3/Snarlix.vst3 -> .../Snarlix_artefacts/<config>
    folders.push_back (resolved (juce::File (SNARLIX_VST3_PATH).getParentDirectory().getParentDirectory().getFullPathName().toStdString()));
    if (const char* home = std::getenv ("HOME"))
        folders.push_back (resolved (home));
    return folders;
}

// At least one Snarlix binary is loaded, and each is the build under test.
inline ::testing::AssertionResult onlyTheBuildUnderTest (const std::set<std::string>& loaded)
{
    if (loaded.empty())
        return ::testing::AssertionFailure() << "no Snarlix plug-in binary is loaded";
    const auto folders = foldersOfTheBuild();
    for (const auto& file : loaded)
    {
        bool ours = false;
        for (const auto& folder : folders)
            ours = ours || file.rfind (folder + "/", 0) == 0;
        if (! ours)
        {
            auto failure = ::testing::AssertionFailure();
            failure << file << " is loaded, which is not the build under test (in";
            for (const auto& folder : folders)
                failure << " " << folder;
            return failure << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace LoadedPlugins
