#include "e2e/BundleFixture.h"
#include "host/KnownPluginFile.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <functional>

using namespace tessaron;

namespace
{

juce::PluginDescription fresh_scan (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    EXPECT_EQ (found.size(), 1);
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** Every field a host reads; the time of the scan only where both come from the same scan. */
void expect_same_description (const juce::PluginDescription& actual, const juce::PluginDescription& expected, bool same_scan)
{
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.descriptiveName, expected.descriptiveName);
    EXPECT_EQ (actual.pluginFormatName, expected.pluginFormatName);
    EXPECT_EQ (actual.category, expected.category);
    EXPECT_EQ (actual.manufacturerName, expected.manufacturerName);
    EXPECT_EQ (actual.version, expected.version);
    EXPECT_EQ (actual.fileOrIdentifier, expected.fileOrIdentifier);
    EXPECT_EQ (actual.lastFileModTime, expected.lastFileModTime);
    if (same_scan)
    {
        EXPECT_EQ (actual.lastInfoUpdateTime, expected.lastInfoUpdateTime);
    }
    EXPECT_EQ (actual.deprecatedUid, expected.deprecatedUid);
    EXPECT_EQ (actual.uniqueId, expected.uniqueId);
    EXPECT_EQ (actual.isInstrument, expected.isInstrument);
    EXPECT_EQ (actual.numInputChannels, expected.numInputChannels);
    EXPECT_EQ (actual.numOutputChannels, expected.numOutputChannels);
    EXPECT_EQ (actual.hasSharedContainer, expected.hasSharedContainer);
    EXPECT_EQ (actual.hasARAExtension, expected.hasARAExtension);
}

/** A copy of the built bundle that a case may change. */
juce::File copy_of_built_bundle (const test::TempFolder& temp)
{
    const auto copy = temp / test::built_bundle().getFileName();
    EXPECT_TRUE (test::built_bundle().copyDirectoryTo (copy));
    return copy;
}

juce::File module_of (const juce::File& bundle)
{
    const auto found = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    EXPECT_EQ (found.size(), 1);
    return found.isEmpty() ? juce::File() : found.getFirst();
}

std::filesystem::path native (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** Moves the file's modification time two seconds on. */
void touch_later (const juce::File& file)
{
    std::filesystem::last_write_time (native (file), std::filesystem::last_write_time (native (file)) + std::chrono::seconds (2));
}

} // namespace

// A process that loads the bundle after another finds the description the other's scan stored,
// and it is the one a scan finds, field by field.
TEST (KnownPlugin, ALoadStoresTheDescriptionAFreshScanFinds)
{
    test::TempFolder temp;
    const auto bundle = copy_of_built_bundle (temp);
    const auto known = temp / "known";

    juce::PluginDescription loaded;
    {
        test::ScopedEnvironment folder { "TESSARON_KNOWN_PLUGINS_DIR", known.getFullPathName() };
        juce::String error;
        auto plugin = host::HostedPlugin::load (bundle, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        loaded = plugin->description();
    }

    const auto stored = host::KnownPluginFile (known, bundle).read();
    ASSERT_TRUE (stored.has_value()) << "nothing stored in " << known.getFullPathName();
    expect_same_description (*stored, loaded, true);
    expect_same_description (*stored, fresh_scan (bundle), false);
    // Nothing is left beside it: the temporary file it was written to was renamed into place.
    EXPECT_EQ (known.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    // A load makes its instance from what the file holds for the bundle as it is now (this process
    // knew the bundle before its folder was touched).
    touch_later (bundle);
    auto kept = fresh_scan (bundle);
    kept.descriptiveName = "Tessaron, as kept";
    ASSERT_TRUE (host::KnownPluginFile (known, bundle).write (kept));
    test::ScopedEnvironment folder { "TESSARON_KNOWN_PLUGINS_DIR", known.getFullPathName() };
    juce::String error;
    auto plugin = host::HostedPlugin::load (bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->description().descriptiveName, kept.descriptiveName);
}

// A description stored for the bundle as it was (an older build's: another version, other
// buses) is taken only while the bundle's code is the same; otherwise the bundle is scanned again
// and the file rewritten.
TEST (KnownPlugin, AStoredDescriptionServesOnlyTheBinaryItWasScannedFrom)
{
    test::TempFolder temp;
    const auto bundle = copy_of_built_bundle (temp);
    const auto module = module_of (bundle);
    ASSERT_TRUE (module.existsAsFile());

    const auto grow_keeping_time = [&] {
        const auto time = std::filesystem::last_write_time (native (module));
        juce::FileOutputStream (module).writeRepeatedByte (0, 16);
        std::filesystem::last_write_time (native (module), time);
    };

    struct Case
    {
        const char* change;
        std::function<void (const juce::File& stored)> apply;
        bool still_served;
    };
    const Case cases[] = {
        { "nothing", [] (const juce::File&) {}, true },
        { "the module grown, its time kept", [&] (const juce::File&) { grow_keeping_time(); }, false },
        { "the module rewritten, its size kept", [&] (const juce::File&) { touch_later (module); }, false },
        { "the bundle folder touched", [&] (const juce::File&) { touch_later (bundle); }, false },
        { "the file cut short",
          [] (const juce::File& stored) {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (stored.loadFileAsData (bytes));
              ASSERT_TRUE (stored.replaceWithData (bytes.getData(), bytes.getSize() / 2));
          },
          false },
        { "a file written for another bundle in its place",
          [&] (const juce::File& stored) {
              const host::KnownPluginFile other (stored.getParentDirectory(), temp / "Other.vst3");
              ASSERT_TRUE (other.write (host::KnownPluginFile (stored.getParentDirectory(), bundle).read().value()));
              ASSERT_TRUE (other.file().moveFileTo (stored));
          },
          false },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto known = temp / ("known-" + juce::String (index++));
        const host::KnownPluginFile file (known, bundle);

        auto older = fresh_scan (bundle);
        older.version = "0.0.1";
        older.numOutputChannels = 8;
        ASSERT_TRUE (file.write (older));
        c.apply (file.file());

        juce::VST3PluginFormat format;
        const auto described = host::describe_bundle (format, bundle, known);
        ASSERT_TRUE (described.has_value());
        if (c.still_served)
        {
            expect_same_description (*described, older, true);
            continue;
        }
        expect_same_description (*described, fresh_scan (bundle), false);
        const auto rewritten = file.read();
        ASSERT_TRUE (rewritten.has_value());
        expect_same_description (*rewritten, *described, true);
    }
}
