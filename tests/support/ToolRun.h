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

// Sanitizer builds reserve terabytes of address space for their shadow
// memory, so an address-space limit would stop every run there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SNARLIX_TOOL_RUN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SNARLIX_TOOL_RUN_SANITIZED 1
#endif
#endif

// Runs the built snarlix-render (or another of the built programs) as a
// user would, its standard streams in files under the test's own HOME. A
// run that does not end in time is killed and reported as hung, so a hang
// fails the test instead of freezing the suite.
namespace ToolRun
{
namespace fs = std::filesystem;

// Whether a child's address space can be capped: not on Windows, which has
// no setrlimit(), and not in an instrumented build, whose memory use is no
// measure of the product's.
#if JUCE_WINDOWS || defined(SNARLIX_TOOL_RUN_SANITIZED)
inline constexpr bool canCapAddressSpace = false;
#else
inline constexpr bool canCapAddressSpace = true;
#endif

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

// What the child may use: a run that would take more fails instead of
// taking the machine with it.
struct Limits
{
    std::chrono::seconds time { 120 };
    std::size_t addressSpace = 0; // bytes; 0: no limit (and none under sanitizers)
    std::size_t fileSize = 0;     // the largest file it may write; 0: no limit
};

#if JUCE_WINDOWS
// Windows has no fork(): the tool runs as a child process whose two
// streams arrive together, all of it in err (the tool writes nothing to
// stdout on the paths these tests take).
// No address-space or file-size limit here: Windows has no setrlimit().
inline Result runProgram (const char* program, const std::vector<std::string>& args, const Limits& limits)
{
    const auto timeLimit = limits.time;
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

#else
inline pid_t startProgram (const char* program, const std::vector<std::string>& args, const fs::path& outFile,
                           const fs::path& errFile, const Limits& limits = {})
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = ::open (outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (out, STDOUT_FILENO);
        ::dup2 (err, STDERR_FILENO);
#ifndef SNARLIX_TOOL_RUN_SANITIZED
        if (limits.addressSpace > 0)
        {
            const rlimit space { limits.addressSpace, limits.addressSpace };
            ::setrlimit (RLIMIT_AS, &space);
        }
#endif
        if (limits.fileSize > 0)
        {
            // A write past the limit then fails with EFBIG, as on a full
            // disk, instead of killing the tool.
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit size { limits.fileSize, limits.fileSize };
            ::setrlimit (RLIMIT_FSIZE, &size);
        }
        std::vector<char*> argv { const_cast<char*> (program) };
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        ::execv (program, argv.data());
        _exit (127);
    }
    return pid;
}

inline pid_t start (const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile, const Limits& limits = {})
{
    return startProgram (SNARLIX_RENDER_PATH, args, outFile, errFile, limits);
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
inline Result runProgram (const char* program, const std::vector<std::string>& args, const Limits& limits)
{
    const auto outFile = home() / "tool.stdout";
    const auto errFile = home() / "tool.stderr";
    return finish (startProgram (program, args, outFile, errFile, limits), outFile, errFile, limits.time);
}

#endif

// addressSpaceLimit, in bytes, caps the child's address space where that
// can be done (0: no cap), so a run that would take all memory fails.
inline Result runProgram (const char* program, const std::vector<std::string>& args,
                          std::chrono::seconds timeLimit = std::chrono::seconds (120), std::size_t addressSpaceLimit = 0)
{
    Limits limits;
    limits.time = timeLimit;
    limits.addressSpace = addressSpaceLimit;
    return runProgram (program, args, limits);
}

inline Result run (const std::vector<std::string>& args, const Limits& limits)
{
    return runProgram (SNARLIX_RENDER_PATH, args, limits);
}

inline Result run (const std::vector<std::string>& args, std::chrono::seconds timeLimit = std::chrono::seconds (120))
{
    Limits limits;
    limits.time = timeLimit;
    return run (args, limits);
}
} // namespace ToolRun
