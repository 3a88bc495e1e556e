#include "foundation/files/UserFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessaron
{

namespace
{
bool is_plain_file_name (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;

    for (auto c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;

    return true;
}
} // namespace

juce::File child_file_of (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! is_plain_file_name (name))
        return {};

    const auto child = folder.getChildFile (name);

    if (child.getParentDirectory() != folder || child.getFileName() != name)
        return {};

    return child;
}

juce::File child_folder_matching_case (const juce::File& folder, const juce::String& name)
{
    const auto exact = child_file_of (folder, name);

    if (exact == juce::File() || exact.isDirectory())
        return exact;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName().equalsIgnoreCase (name))
            return entry.getFile();

    return exact;
}

juce::String replace_file_atomically (const juce::File& file, const juce::String& text, const char* line_break)
{
    // Hidden, so that no listing shows a half-written file; the object removes a leftover.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto temp_file = temporary.getFile();
    const auto failed = [&file] (const juce::String& what, const juce::String& reason) {
        return what + " " + file.getFullPathName() + ": " + reason;
    };

    {
        juce::FileOutputStream out (temp_file, 16384);

        if (! out.openedOk())
            return failed ("failed to open", out.getStatus().getErrorMessage());

        if (! out.writeText (text, false, false, line_break))
            return failed ("failed to write", out.getStatus().getErrorMessage());

        out.flush();

        if (out.getStatus().failed())
            return failed ("failed to write", out.getStatus().getErrorMessage());
    }

    // rename() replaces the target in one step.
    if (std::rename (temp_file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return failed ("failed to replace", juce::String (std::strerror (errno)));

    return {};
}

bool move_without_replacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName().toRawUTF8();
    const auto target = to.getFullPathName().toRawUTF8();

    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the flag: a hard link fails the same way when the target exists.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A folder cannot be linked: only a look first, which is safe where the caller holds the
    // lock every writer of that place takes.
    if (from.isDirectory())
        return ! to.exists() && std::rename (source, target) == 0;

    if (::link (source, target) != 0)
        return false;

    return ::unlink (source) == 0;
}

bool move_replacing (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

bool read_whole_text (const juce::File& file, juce::String& text)
{
    text.clear();

    if (! file.exists())
        return true;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    text = in.readEntireStreamAsString();
    return ! in.getStatus().failed();
}

bool with_file_lock (const juce::File& file, const std::function<void()>& step, int timeout_ms)
{
    // The file lock keeps other processes out; instances within this process share one lock
    // file, so they take turns on a lock of their own as well.
    static juce::CriticalSection in_process;
    const juce::ScopedLock hold (in_process);

    juce::InterProcessLock lock ("tessaron_" + juce::String::toHexString (file.getFullPathName().hashCode64()));

    if (! lock.enter (timeout_ms))
        return false;

    step();
    lock.exit();
    return true;
}

} // namespace tessaron
