/*
 * Checks that constructing a processor installs the packs waiting in the downloads folder, and
 * that a failed scan is switched off for later instances. The fixture points the user data and
 * downloads folders at temporary ones through environment variables, which have to be set before a
 * processor is made. The tests look at the files, the setting, the log and the browser straight
 * after construction, without running a message loop.
 */
#include "foundation/files/Settings.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "presets/Packs.h"
#include "support/FactorySet.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** Data folders and a downloads folder of the test's own; instances are made by the test. */
struct PackScanFixture : ::testing::Test
{
    /** A pack of one preset, made as the presets menu makes it, put into the downloads folder. */
    juce::File download_pack (const juce::String& name)
    {
        const auto source = source_folders.folder.getChildFile (name);
        source.getChildFile ("Leads").createDirectory();
        factory.start_patch().copyFileTo (source.getChildFile ("Leads/Glass.tessaron"));

        const auto made = create_pack (source);
        EXPECT_EQ (made.error, juce::String());
        const auto target = downloads.folder.getChildFile (made.file.getFileName());
        made.file.moveFileTo (target);
        return target;
    }

    bool scan_disabled() const { return open_settings()->getBoolValue (setting_keys::disable_autoinstall_packs, false); }

    test::LogCapture log;
    test::TempFolder user, downloads, source_folders;
    // Members are built in the order written, so the folders must stay above the environment
    // entries that take their paths.
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment downloads_environment { "TESSARON_DOWNLOADS_DIR", downloads.folder.getFullPathName() };
    test::InstalledFactorySet factory;
};

} // namespace

TEST_F (PackScanFixture, ANewInstanceInstallsDownloadedPacksBeforeItsBrowserListsThePresets)
{
    const auto pack = download_pack ("Night Pack");
    const auto broken = downloads.folder.getChildFile ("Broken.TessaronPack");
    broken.replaceWithText ("no zip archive");

    TheProcessor processor;
    auto& browser = *processor.model->preset_browser;

    EXPECT_FALSE (pack.exists());
    EXPECT_TRUE (broken.existsAsFile()) << "what does not install is kept";
    EXPECT_FALSE (scan_disabled());
    EXPECT_EQ (log.count_containing ("Start autoscan for uninstalled packs."), 1);

    juce::StringArray keys;
    for (const auto& info : browser.all_presets.get_presets())
        keys.add (info->location_key);
    // The key holds the pack and preset names in upper case, while the folder inside the pack and
    // the extension keep theirs: Night Pack, Leads and Glass give NIGHT PACK, Leads and GLASS.
    EXPECT_TRUE (keys.contains ("PACKS:NIGHT PACK:Leads:GLASS.tessaron")) << keys.joinIntoString (",");

    const auto pack_filter = browser.filters[browser.index_of_filter ("PACK")];
    EXPECT_TRUE (pack_filter->choices.contains ("NIGHT PACK")) << pack_filter->choices.joinIntoString (",");
    browser.toggle_in_slot (0, "NIGHT PACK");
    bool shown = false;
    for (const auto& info : browser.get_shown())
        shown = shown || info->pack == "NIGHT PACK";
    EXPECT_TRUE (shown);
}

TEST_F (PackScanFixture, AFailedScanTurnsTheScanOffForTheInstancesAfterIt)
{
    {
        // Declared before the processor, so it outlives it and the missing folder is in force for
        // that instance's whole life.
        test::ScopedEnvironment missing { "TESSARON_DOWNLOADS_DIR", (downloads / "missing").getFullPathName() };
        TheProcessor processor;
    }
    EXPECT_TRUE (scan_disabled());
    EXPECT_EQ (log.count_containing ("Disabled auto-install for packs due to timeout."), 1);

    const auto pack = download_pack ("Later");
    TheProcessor processor;
    // The setting is stored, not held by an instance, so it outlasts the first processor and the
    // second leaves an installable pack alone.
    EXPECT_TRUE (pack.existsAsFile());
    EXPECT_EQ (log.count_containing ("Autoscan for uninstalled packs is disabled."), 1);
}
