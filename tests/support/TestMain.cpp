#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ProcFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Every test process runs with HOME and the XDG folders in a fresh scratch
// directory, so no test reads or writes the real user's files and parallel
// test processes never share a preset folder. The library computes its
// preset folder once per process, so the isolation happens in a parent
// process that re-runs this executable with the new environment.
// Ends every process left over from the test: the parent is the subreaper
// of everything the test starts, so a process whose own parent ended (one
// a library forked and gave up waiting for) comes to it. Under the address
// sanitizer a child that JUCE forks from a busy multi-threaded process can
// stay stuck before its exec, spinning for good once the test is over.
static void endLeftoverProcesses()
{
    for (int round = 0; round < 50; ++round)
    {
        bool found = false;
        // A process that ends while /proc is read reads as gone.
        for (const auto pid : ProcFiles::processes())
        {
            // A zombie is reaped below; anything else is ended.
            const auto stat = ProcFiles::statOf (pid);
            if (stat && stat->parent == getpid() && stat->state != 'Z')
            {
                kill (pid, SIGKILL);
                found = true;
            }
        }
        while (waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
        if (! found)
            return;
        usleep (20000);
    }
}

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

    (void) prctl (PR_SET_CHILD_SUBREAPER, 1);
    const pid_t child = fork();
    if (child == 0)
    {
        execv ("/proc/self/exe", argv);
        _exit (127);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    endLeftoverProcesses();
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
