#include "foundation/files/Settings.h"

#include "foundation/files/DataFolders.h"

namespace tessaron
{

juce::PropertiesFile::Options make_settings_options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    // Only used by the framework to place the file itself; we give it the path explicitly.
    options.folderName = "Quorvale/Tessaron";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File get_settings_file()
{
    const auto options = make_settings_options();
    return get_user_data_dir().getChildFile (options.applicationName + options.filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> open_settings()
{
    const auto file = get_settings_file();

    // The framework writes through a temporary file in the same folder, which must exist.
    file.getParentDirectory().createDirectory();

    return std::make_unique<juce::PropertiesFile> (file, make_settings_options());
}

} // namespace tessaron
