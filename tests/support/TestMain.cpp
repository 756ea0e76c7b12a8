#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Every test process runs with HOME and the XDG folders in a fresh scratch
// directory, so no test reads or writes the real user's files and parallel
// test processes never share a preset folder. The library computes its
// preset folder once per process, so the isolation happens in a parent
// process that re-runs this executable with the new environment.
static int runIsolated (char** argv)
{
    std::string base = "/tmp";
    if (const char* scratch = std::getenv ("SNARLIX_TEST_SCRATCH"))
        base = scratch;
    (void) std::system (("mkdir -p '" + base + "'").c_str());

    std::string home = base + "/home-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 2;

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("SNARLIX_TEST_HOME", home.c_str(), 1);

    const pid_t child = fork();
    if (child == 0)
    {
        execv ("/proc/self/exe", argv);
        _exit (127);
    }

    int status = 0;
    waitpid (child, &status, 0);
    (void) std::system (("rm -rf '" + home + "'").c_str());

    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    return 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
}

int main (int argc, char** argv)
{
    if (std::getenv ("SNARLIX_TEST_HOME") == nullptr)
        return runIsolated (argv);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
