#include "foundation/files/SystemFolders.h"

#include "foundation/app/ProductInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tessaron::platform
{

namespace
{
// Only absolute paths are taken from the environment: a relative one would depend on
// whatever the host's working folder happens to be.
juce::File folder_from_environment (const char* name)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {}).trim();

    if (value.isNotEmpty() && juce::File::isAbsolutePath (value) && value.startsWithChar ('/'))
        return juce::File (value);

    return {};
}

// An empty (or relative) HOME counts as missing, as the system's own tools take it: the
// account's home folder from the user database, never a path built on the root.
juce::File home_folder()
{
    if (auto folder = folder_from_environment ("HOME"); folder != juce::File())
        return folder;

    std::vector<char> buffer (16384);
    passwd entry {}, *found = nullptr;
    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (found->pw_dir));

    return {};
}

juce::File xdg_data_home()
{
    if (auto folder = folder_from_environment ("XDG_DATA_HOME"); folder != juce::File())
        return folder;

    return home_folder().getChildFile (".local/share");
}
} // namespace

juce::File user_data_root()
{
    if (auto folder = folder_from_environment ("TESSARON_USER_DATA_DIR"); folder != juce::File())
        return folder;

    return xdg_data_home();
}

juce::File shared_data_root()
{
    if (auto folder = folder_from_environment ("TESSARON_SHARED_DATA_DIR"); folder != juce::File())
        return folder;

    // An installer puts the factory content under /opt; without one (and without the rights to
    // make it there) the content goes to a folder of the user's own, apart from the user folder
    // so that factory and user files of the same name never meet.
    const juce::File system ("/opt");

    if (system.getChildFile (maker_name).getChildFile (product_name).isDirectory() || system.hasWriteAccess())
        return system;

    return xdg_data_home().getChildFile ("shared-content");
}

juce::File downloads_folder()
{
    if (auto folder = folder_from_environment ("TESSARON_DOWNLOADS_DIR"); folder != juce::File())
        return folder;

    if (auto folder = folder_from_environment ("XDG_DOWNLOAD_DIR"); folder != juce::File())
        return folder;

    return home_folder().getChildFile ("Downloads");
}

} // namespace tessaron::platform
