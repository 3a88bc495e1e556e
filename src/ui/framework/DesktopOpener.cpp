#include "ui/framework/DesktopOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace tessaron
{

namespace
{
struct Started
{
    pid_t pid = -1;
    std::function<void (bool)> on_end;
};

std::vector<Started>& started()
{
    static std::vector<Started> list;
    return list;
}

bool is_executable_file (const juce::String& path)
{
    struct stat info
    {
    };
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.toRawUTF8(), X_OK) == 0;
}
} // namespace

juce::File DesktopOpener::find()
{
    const char* path = ::getenv ("PATH");
    const juce::String search = path != nullptr ? juce::String (juce::CharPointer_UTF8 (path))
                                                : juce::String ("/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (search, ":", {}))
    {
        // Only absolute folders: an empty or relative entry would look in whatever folder the
        // host happens to run in.
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (program);
        if (is_executable_file (candidate.getFullPathName()))
            return candidate;
    }
    return {};
}

bool DesktopOpener::launch (const juce::String& target, std::function<void (bool)> on_end)
{
    const auto opener = find();
    if (opener == juce::File() || target.isEmpty())
        return false;

    const auto exe = opener.getFullPathName();
    char* argv[] = { const_cast<char*> (exe.toRawUTF8()), const_cast<char*> (target.toRawUTF8()), nullptr };

    // Its chatter goes nowhere, as the host's own output is not ours to fill.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const int failed = posix_spawn (&pid, exe.toRawUTF8(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);

    if (failed != 0)
        return false;

    started().push_back ({ pid, std::move (on_end) });
    return true;
}

void DesktopOpener::reap_ended()
{
    auto& list = started();
    if (list.empty())
        return;

    std::vector<std::pair<std::function<void (bool)>, bool>> ended;

    for (auto it = list.begin(); it != list.end();)
    {
        int status = 0;
        const pid_t done = ::waitpid (it->pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
        {
            ++it;
            continue;
        }

        // Collected, or gone already: a host that ignores its children's ends has them reaped
        // by the system, and how it ended is then unknown (taken as opened: nothing more is
        // shown over what the opener may have opened).
        const bool gone = done < 0 && errno == ECHILD;
        const bool succeeded = gone || (done == it->pid && WIFEXITED (status) && WEXITSTATUS (status) == 0);
        ended.emplace_back (std::move (it->on_end), succeeded);
        it = list.erase (it);
    }

    // The handlers run once the list is settled: one may start another opener.
    for (auto& [handler, succeeded] : ended)
        if (handler)
            handler (succeeded);
}

int DesktopOpener::running()
{
    return (int) started().size();
}

} // namespace tessaron
