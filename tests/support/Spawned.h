#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include "ProcFiles.h"

// A child process in a process group of its own, with its output in a
// file; stopping it ends the whole group (stdbuf, xvfb helpers, ...).
class Spawned
{
public:
    Spawned (std::vector<std::string> args, const juce::File& log)
        : arguments (std::move (args))
    {
        // Everything the child needs is made before the fork: after it,
        // only async-signal-safe calls.
        const auto logPath = log.getFullPathName().toStdString();
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        pid = fork();
        if (pid == 0)
        {
            setpgid (0, 0);
            const int fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2 (fd, 1);
            dup2 (fd, 2);
            execvp (argv[0], argv.data());
            _exit (127);
        }
        // Both sides set the group, so that stop() reaches it whichever
        // runs first.
        if (pid > 0)
            setpgid (pid, pid);
    }

    ~Spawned() { stop(); }

    bool finished()
    {
        if (pid <= 0)
            return true;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) != pid)
            return false;
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128;
        pid = -1;
        return true;
    }

    // SIGTERM lets JACK and its clients clean up; SIGKILL after the grace.
    void stop (std::chrono::seconds grace = std::chrono::seconds (5))
    {
        if (finished())
            return;
        kill (-pid, SIGTERM);
        for (auto i = grace.count() * 10; i > 0 && ! finished(); --i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (! finished())
        {
            kill (-pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    // The child's process id, which is also its process group's; -1 once
    // it has ended.
    pid_t processGroup() const { return pid; }

    int exitStatus = -1;

private:
    std::vector<std::string> arguments;
    pid_t pid = -1;
};

// An X server of the test's own (Xvfb) on a display number that the
// server picks itself among those free on the machine (-displayfd): two
// runs at once never meet on one display. xvfb-run -a picks a number first
// and starts its server on it after, so two of them at once can pick the
// same one, and the later one fails.
class PrivateDisplay
{
public:
    explicit PrivateDisplay (const juce::File& work, const std::string& screen = "1280x1024x24")
        : log (work.getChildFile ("xvfb.log"))
    {
        const auto numberFile = work.getChildFile ("xvfb.display");
        numberFile.deleteFile();
        server = std::make_unique<Spawned> (std::vector<std::string> { "sh", "-c", "exec Xvfb -displayfd 3 -screen 0 \"$1\" -nolisten tcp 3>\"$0\"", numberFile.getFullPathName().toStdString(), screen }, log);
        // The number, and its line's end, come once the server answers.
        for (int i = 0; i < 600 && ! server->finished(); ++i)
        {
            const auto text = numberFile.loadFileAsString();
            if (text.endsWithChar ('\n') && text.trim().containsOnly ("0123456789") && text.trim().isNotEmpty())
            {
                name = ":" + text.trim().toStdString();
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    bool isRunning() const { return ! name.empty(); }

    std::string name; // ":N", empty if the server did not start
    juce::File log;

private:
    std::unique_ptr<Spawned> server;
};

// JACK names a client's own socket, through which its server calls it,
// after the client alone, not its server: two clients of one name on two
// servers at once take each other's socket away ("Cannot open ... client",
// "Cannot notify add client"). Every client a test opens or starts gets a
// name of its process's own.
inline std::string uniqueClientName (const std::string& role)
{
    return "snarlix-" + role + "-" + std::to_string (getpid());
}

// A JACK server of the test's own, with the dummy driver (no sound card):
// its name goes into JACK_DEFAULT_SERVER, so every client of the test
// process and of its children finds it and never starts or meets another.
//
// JACK keeps its running servers in a machine-wide table of eight entries,
// and the entry of a server that was killed (a test that timed out, a
// Ctrl-C) stays taken until a server of the same name starts. So the
// names come from a small pool, each held by a lock on a file while its
// server runs: the next test to take the name takes over the entry, and
// the table never fills up, however many runs were cut short.
class PrivateJackServer
{
public:
    explicit PrivateJackServer (const juce::File& work)
    {
        const auto server = takeName();
        setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);

        // On a loaded machine a JACK server now and then fails its first
        // client; a fresh start does not.
        for (int attempt = 0; attempt < 3 && ! started (work); ++attempt)
            jack.reset();
        log = work.getChildFile ("jackd.log");
    }

    // A server that is killed keeps its slot in JACK's machine-wide table
    // of servers (eight of them), and a full table starts no server until
    // the slot's name is used again: it gets all the time it needs to go.
    ~PrivateJackServer()
    {
        if (jack != nullptr)
            jack->stop (std::chrono::seconds (60));
        if (nameLock >= 0)
            close (nameLock);
    }

    bool isRunning() const { return jack != nullptr; }

    juce::File log;

private:
    static constexpr int namesInPool = 4;

    // Waits (bounded) for a free name of the pool; more tests than names
    // at once take turns.
    std::string takeName()
    {
        for (int wait = 0; wait < 3000; ++wait)
        {
            for (int slot = 0; slot < namesInPool; ++slot)
            {
                const auto name = "snarlix-test-" + std::to_string (slot);
                const auto path = "/tmp/" + name + "-" + std::to_string (getuid()) + ".jack-lock";
                const int fd = open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                if (flock (fd, LOCK_EX | LOCK_NB) == 0)
                {
                    nameLock = fd;
                    endLeftoverServer (name);
                    return name;
                }
                close (fd);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        // Every name held for minutes: a name of this process's own, which
        // at worst takes a table entry of its own.
        return "snarlix-test-" + std::to_string (getpid());
    }

    // A server still running under a name whose lock is free belongs to a
    // test that was killed without it (servers run in a process group of
    // their own): holding the lock, this test is the name's only user.
    static void endLeftoverServer (const std::string& name)
    {
        const auto wanted = "JACK_DEFAULT_SERVER=" + name;
        const std::string nul (1, '\0');
        // Processes come and go while /proc is read: one that has gone
        // reads as nothing.
        for (const auto pid : ProcFiles::processes())
        {
            if (ProcFiles::read (ProcFiles::ofProcess (pid, "comm")).value_or ("") != "jackd\n")
                continue;
            const auto environment = ProcFiles::read (ProcFiles::ofProcess (pid, "environ"));
            if (environment && (nul + *environment).find (nul + wanted + nul) != std::string::npos)
            {
                kill (pid, SIGKILL);
                for (int i = 0; i < 100 && kill (pid, 0) == 0; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }
    }

    // Up once a client can open on it (for up to 20 s). The client has a
    // name of this process's own (see uniqueClientName below), which
    // jack_wait's fixed "wait" is not.
    bool started (const juce::File& work)
    {
        jack = std::make_unique<Spawned> (std::vector<std::string> { "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" }, work.getChildFile ("jackd.log"));
        const auto name = uniqueClientName ("wait");
        for (int i = 0; i < 400 && ! jack->finished(); ++i)
        {
            jack_status_t status {};
            if (auto* client = jack_client_open (name.c_str(), JackNoStartServer, &status))
            {
                jack_client_close (client);
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    std::unique_ptr<Spawned> jack;
    int nameLock = -1;
};
