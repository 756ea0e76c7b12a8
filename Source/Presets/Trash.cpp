#include "Trash.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Service
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The home trash as freedesktop.org desktops keep it. The
// framework's own move fails while the folder does not exist yet and
// writes no trash info, so a file manager could not restore the preset.
juce::File homeTrash()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

bool makeFolder (const juce::File& folder)
{
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
}

// Path= holds the absolute path as a URL path: every byte outside the
// unreserved characters and "/" percent-encoded.
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            encoded << (char) c;
        else
            encoded << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

enum class InfoResult
{
    written,
    nameTaken,
    failed
};

// Creates info/<name>.trashinfo exclusively, so that two deletions of the
// same name never share an entry.
InfoResult writeTrashInfo (const juce::File& infoFile, const juce::String& content)
{
    const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST ? InfoResult::nameTaken : InfoResult::failed;

    const auto* bytes = content.toRawUTF8();
    const auto size = content.getNumBytesAsUTF8();
    const bool written = ::write (fd, bytes, size) == (ssize_t) size;
    const bool closed = ::close (fd) == 0;
    if (written && closed)
        return InfoResult::written;

    (void) infoFile.deleteFile();
    return InfoResult::failed;
}

juce::String trashNameFor (const juce::File& file, int attempt)
{
    // Lead.fxp, Lead.2.fxp, Lead.3.fxp, ...: the extension stays last, so
    // the trashed file keeps its type in a file manager.
    if (attempt == 1)
        return file.getFileName();
    return file.getFileNameWithoutExtension() + "." + juce::String (attempt) + file.getFileExtension();
}
} // namespace

bool moveFileToTrash (const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto trash = homeTrash();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    if (! trash.getParentDirectory().createDirectory() || ! makeFolder (trash) || ! makeFolder (files) || ! makeFolder (info))
        return false;

    const auto source = file.getFullPathName();
    const auto content = juce::String ("[Trash Info]\n") + "Path=" + encodePath (source) + "\n" + "DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = trashNameFor (file, attempt);
        const auto target = files.getChildFile (name);
        const auto infoFile = info.getChildFile (name + ".trashinfo");

        if (target.exists())
            continue;

        const auto result = writeTrashInfo (infoFile, content);
        if (result == InfoResult::nameTaken)
            continue;
        if (result == InfoResult::failed)
            return false;

        if (target.exists())
        {
            // Taken between the check and the reservation: try the next name.
            (void) infoFile.deleteFile();
            continue;
        }

        if (std::rename (source.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Another file system, or no permission: the file stays where it was.
        (void) infoFile.deleteFile();
        return false;
    }

    return false;
}
#else
bool moveFileToTrash (const juce::File& file)
{
    return file.moveToTrash();
}
#endif
} // namespace Service
