#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
#include <juce_core/juce_core.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Runs the built snarlix-render as a user would, its standard streams in
// files under the test's own HOME. A run that does not end in time is
// killed and reported as hung, so a hang fails the test instead of
// freezing the suite.
namespace ToolRun
{
namespace fs = std::filesystem;

struct Result
{
    int exitCode = -1;
    int signal = 0;
    bool hung = false;
    std::string out, err;
};

inline std::string slurp (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline fs::path home()
{
    return std::getenv ("SNARLIX_TEST_HOME");
}

// A child may run with a cap on its address space (runProgram). An
// instrumented build reserves terabytes of it for its shadow memory, and
// its memory use is no measure of the product's, so there the cap is left
// out; Windows has none.
#if JUCE_WINDOWS || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool canCapAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool canCapAddressSpace = false;
#else
inline constexpr bool canCapAddressSpace = true;
#endif
#else
inline constexpr bool canCapAddressSpace = true;
#endif

#if JUCE_WINDOWS
// Windows has no fork(): the tool runs as a child process whose two
// streams arrive together, all of it in err (the tool writes nothing to
// stdout on the paths these tests take).
// Windows sets no address-space limit on a child; the limit is ignored.
inline Result runProgram (const char* program, const std::vector<std::string>& args,
                          std::chrono::seconds timeLimit = std::chrono::seconds (120), size_t = 0)
{
    juce::StringArray command { program };
    for (const auto& a : args)
        command.add (juce::String::fromUTF8 (a.c_str()));

    Result run;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    if (! process.waitForProcessToFinish (static_cast<int> (timeLimit.count() * 1000)))
    {
        run.hung = true;
        process.kill();
        return run;
    }
    run.err = process.readAllProcessOutput().toStdString();
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

inline Result run (const std::vector<std::string>& args, std::chrono::seconds timeLimit = std::chrono::seconds (120))
{
    return runProgram (SNARLIX_RENDER_PATH, args, timeLimit);
}
#else
inline pid_t startProgram (const char* program, const std::vector<std::string>& args, const fs::path& outFile,
                           const fs::path& errFile, size_t addressSpaceLimit = 0)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (addressSpaceLimit > 0 && canCapAddressSpace)
        {
            const rlimit cap { addressSpaceLimit, addressSpaceLimit };
            (void) ::setrlimit (RLIMIT_AS, &cap);
        }
        const int out = ::open (outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (out, STDOUT_FILENO);
        ::dup2 (err, STDERR_FILENO);
        std::vector<char*> argv { const_cast<char*> (program) };
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        ::execv (program, argv.data());
        _exit (127);
    }
    return pid;
}

inline pid_t start (const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile)
{
    return startProgram (SNARLIX_RENDER_PATH, args, outFile, errFile);
}

inline Result finish (pid_t pid, const fs::path& outFile, const fs::path& errFile,
                      std::chrono::seconds timeLimit = std::chrono::seconds (120))
{
    Result run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (::waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            run.hung = true;
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);
    run.out = slurp (outFile);
    run.err = slurp (errFile);
    return run;
}

// The tool's standard streams go to files outside any folder under watch.
// addressSpaceLimit, in bytes, caps the child's address space (0: no cap),
// so a run that would take all memory fails instead.
inline Result runProgram (const char* program, const std::vector<std::string>& args,
                          std::chrono::seconds timeLimit = std::chrono::seconds (120), size_t addressSpaceLimit = 0)
{
    const auto outFile = home() / "tool.stdout";
    const auto errFile = home() / "tool.stderr";
    return finish (startProgram (program, args, outFile, errFile, addressSpaceLimit), outFile, errFile, timeLimit);
}

inline Result run (const std::vector<std::string>& args, std::chrono::seconds timeLimit = std::chrono::seconds (120))
{
    return runProgram (SNARLIX_RENDER_PATH, args, timeLimit);
}
#endif
} // namespace ToolRun
