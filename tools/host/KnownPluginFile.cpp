#include "host/KnownPluginFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaron::host
{

namespace
{

constexpr const char* folder_variable = "TESSARON_KNOWN_PLUGINS_DIR";
constexpr const char* root_tag = "KNOWNPLUGIN";

/** The module binaries a bundle holds (the ".so" files in Contents/<architecture>), in a fixed order; a bundle
    that is a single file is its own module. */
juce::Array<juce::File> modules_of (const juce::File& bundle)
{
    if (! bundle.isDirectory())
        return { bundle };

    juce::Array<juce::File> modules;
    auto architectures = bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false);
    architectures.sort();
    for (const auto& architecture : architectures)
    {
        auto found = architecture.findChildFiles (juce::File::findFiles, false, "*.so");
        found.sort();
        modules.addArray (found);
    }
    return modules;
}

/** The file's modification time to the nanosecond (the framework's reads whole seconds: a relink
    in the same second as the build before would pass for it). */
juce::String modification_time (const juce::File& file)
{
    struct stat info = {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "none";
    return juce::String ((juce::int64) info.st_mtim.tv_sec) + "." + juce::String (info.st_mtim.tv_nsec).paddedLeft ('0', 9);
}

} // namespace

KnownPluginFile::KnownPluginFile (const juce::File& folder, const juce::File& bundle_)
    : bundle (bundle_),
      stored (folder.getChildFile (bundle_.getFileName() + "-"
                                   + juce::String::toHexString (bundle_.getFullPathName().hashCode64()) + ".xml"))
{
}

juce::String KnownPluginFile::key_of (const juce::File& bundle)
{
    auto key = "folder " + modification_time (bundle);
    for (const auto& module : modules_of (bundle))
        key << "; " << module.getFullPathName() << " " << module.getSize() << " " << modification_time (module);
    return key;
}

juce::File KnownPluginFile::folder_from_environment()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable (folder_variable, {});
    return folder.isEmpty() ? juce::File() : juce::File (folder);
}

std::optional<juce::PluginDescription> KnownPluginFile::read() const
{
    const auto xml = juce::parseXML (stored);
    if (xml == nullptr || ! xml->hasTagName (root_tag) || xml->getStringAttribute ("bundle") != bundle.getFullPathName()
        || xml->getStringAttribute ("key") != key_of (bundle))
        return std::nullopt;

    const auto* plugin = xml->getChildByName ("PLUGIN");
    juce::PluginDescription description;
    if (plugin == nullptr || ! description.loadFromXml (*plugin) || description.fileOrIdentifier != bundle.getFullPathName()
        || description.pluginFormatName.isEmpty() || description.name.isEmpty())
        return std::nullopt;

    return description;
}

bool KnownPluginFile::write (const juce::PluginDescription& description) const
{
    juce::XmlElement xml (root_tag);
    xml.setAttribute ("bundle", bundle.getFullPathName());
    xml.setAttribute ("key", key_of (bundle));
    xml.addChildElement (description.createXml().release());

    // Processes write side by side: each writes a file of its own name, and the last rename wins.
    const auto temporary = stored.getSiblingFile ("." + stored.getFileName() + "." + juce::String (static_cast<int> (getpid()))
                                                  + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                                  + ".tmp");

    if (! stored.getParentDirectory().createDirectory())
        return false;

    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            xml.writeTo (out);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    std::error_code error;
    if (written)
        std::filesystem::rename (temporary.getFullPathName().toStdString(), stored.getFullPathName().toStdString(), error);

    if (! written || error)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

std::optional<juce::PluginDescription> describe_bundle (juce::VST3PluginFormat& format, const juce::File& bundle,
                                                        const juce::File& folder)
{
    const auto known = folder != juce::File() ? std::optional<KnownPluginFile> (std::in_place, folder, bundle) : std::nullopt;
    if (known.has_value())
        if (auto description = known->read())
            return description;

    // A module relinked while the scan ran may hold another plug-in than the one scanned: that
    // description is used once and not stored.
    const auto key = KnownPluginFile::key_of (bundle);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return std::nullopt;

    if (known.has_value() && KnownPluginFile::key_of (bundle) == key)
        known->write (*found.getFirst());
    return *found.getFirst();
}

} // namespace tessaron::host
