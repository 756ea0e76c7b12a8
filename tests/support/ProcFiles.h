#pragma once

// Reading /proc while other processes come and go: a process can end
// between the listing of /proc and the read of one of its files, and then
// open() fails (ENOENT) or read() does (ESRCH). These reads say so by
// returning nothing, and never throw; a std::ifstream throws from inside
// its buffer when read() fails, which an iterator over it does not catch.

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ProcFiles
{
// The whole file (files in /proc report no size: read to the end), or
// nothing when it cannot be opened or read to the end.
inline std::optional<std::string> read (const std::string& path)
{
    const int fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string contents;
    char chunk[4096];
    for (;;)
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            close (fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        contents.append (chunk, (size_t) got);
    }
    close (fd);
    return contents;
}

inline std::string ofProcess (pid_t pid, const char* file)
{
    return "/proc/" + std::to_string (pid) + "/" + file;
}

// Every process listed in /proc at the moment of the call.
inline std::vector<pid_t> processes()
{
    std::vector<pid_t> pids;
    if (auto* proc = opendir ("/proc"))
    {
        while (const auto* entry = readdir (proc))
            if (const auto pid = (pid_t) std::atoi (entry->d_name); pid > 0)
                pids.push_back (pid);
        closedir (proc);
    }
    return pids;
}

// State, parent and process group of a process from its stat line (the
// fields after the name in brackets, which may itself hold brackets), or
// nothing once it has gone.
struct Stat
{
    char state = 0;
    pid_t parent = 0, group = 0;
};

inline std::optional<Stat> statOf (pid_t pid)
{
    const auto line = read (ofProcess (pid, "stat"));
    if (! line)
        return std::nullopt;
    const auto nameEnd = line->rfind (')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields (line->substr (nameEnd + 1));
    Stat stat;
    if (! (fields >> stat.state >> stat.parent >> stat.group))
        return std::nullopt;
    return stat;
}

// The living members of a process group (a Spawned child's, for one).
inline std::vector<pid_t> group (pid_t pgid)
{
    std::vector<pid_t> members;
    for (const auto pid : processes())
        if (const auto stat = statOf (pid); stat && stat->group == pgid && stat->state != 'Z')
            members.push_back (pid);
    return members;
}

// The files a process has mapped (its executable, the libraries and
// plug-ins it loaded), by full path.
inline std::set<std::string> mappedFiles (pid_t pid)
{
    std::set<std::string> files;
    const auto maps = read (ofProcess (pid, "maps"));
    if (! maps)
        return files;
    std::istringstream lines (*maps);
    std::string line;
    while (std::getline (lines, line))
        // address perms offset device inode, then the path, if any.
        if (const auto at = line.find (" /"); at != std::string::npos)
            files.insert (line.substr (at + 1));
    return files;
}
} // namespace ProcFiles
