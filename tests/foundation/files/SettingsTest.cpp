/*
 * Checks where the settings file lives, what reads give without a file, when a change reaches the
 * disk and how stored names are matched. The fixture points the user data folder at a temporary
 * one before any test body runs, and get_settings_file() and open_settings() then work inside it.
 * The tests read through settings objects and look at the file itself, so memory and disk are
 * checked apart.
 */
#include "foundation/files/Settings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

// Each test gets its own user data folder, so parallel tests never share a settings file.
struct SettingsFixture : ::testing::Test
{
    // Must stay above user, whose initialiser takes this folder's path: members are built in the
    // order declared and destroyed in reverse.
    test::TempFolder folder;
    test::ScopedEnvironment user { "TESSARON_USER_DATA_DIR", folder.folder.getFullPathName() };
};

} // namespace

TEST_F (SettingsFixture, FileLivesInTheUserFolderUnderMakerAndProduct)
{
    EXPECT_TRUE (get_settings_file().isAChildOf (folder.folder));
    EXPECT_EQ (get_settings_file().getFileName(), "Tessaron.settings");
    EXPECT_EQ (get_settings_file().getParentDirectory().getFileName(), "Tessaron");
    EXPECT_EQ (get_settings_file().getParentDirectory().getParentDirectory().getFileName(), "Quorvale");
}

TEST_F (SettingsFixture, WithoutAFileEveryKeyGivesItsDefault)
{
    auto settings = open_settings();
    EXPECT_FALSE (settings->getBoolValue (setting_keys::disable_open_gl, false));
    EXPECT_TRUE (settings->getBoolValue (setting_keys::show_tooltips, true));
    EXPECT_TRUE (settings->getBoolValue (setting_keys::remember_ui_dimensions, true));
    EXPECT_EQ (settings->getDoubleValue (setting_keys::default_ui_scale, 1.0), 1.0);
    EXPECT_EQ (settings->getIntValue (setting_keys::last_set_cap_value, 12), 12);
    EXPECT_FALSE (get_settings_file().exists()); // reading makes no file
}

TEST_F (SettingsFixture, AChangeIsWrittenAtOnceAndReachesASecondInstanceOnReload)
{
    auto first = open_settings();
    auto second = open_settings();
    // Reading before the change shows the default first, so the later true comes from what this
    // instance holds and the false after reload() comes from the file.
    EXPECT_TRUE (second->getBoolValue (setting_keys::show_tooltips, true));

    first->setValue (setting_keys::show_tooltips, false);

    // On disk at once, as complete XML.
    auto xml = juce::parseXML (get_settings_file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");

    EXPECT_TRUE (second->getBoolValue (setting_keys::show_tooltips, true)); // not before its reload
    second->reload();
    EXPECT_FALSE (second->getBoolValue (setting_keys::show_tooltips, true));

    // No temporary file is left beside it.
    EXPECT_EQ (get_settings_file().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SettingsFixture, KeysAreMatchedWithoutRegardToCase)
{
    get_settings_file().getParentDirectory().createDirectory();
    ASSERT_TRUE (
        get_settings_file().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<PROPERTIES>\n  <VALUE name=\"show_tooltips\" val=\"0\"/>\n</PROPERTIES>\n"));

    // Opened after the file is written. The stored 0 is the opposite of the default true, so false
    // here proves the entry was found.
    auto settings = open_settings();
    EXPECT_FALSE (settings->getBoolValue (setting_keys::show_tooltips, true));
}
