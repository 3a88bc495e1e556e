/*
 * Checks where an instance's cap comes from, how it survives a save and restore, and how an author
 * name is cleaned and stored. The fixture gives each test its own folder, log and settings file.
 * An Instance takes its starting cap from the settings when it is built; afterwards the cap lives
 * in its setup tree, which host_state_with() packs into a block and restore() copies back. A test
 * therefore has to write the setting before it builds the Instance it looks at.
 */
#include "foundation/app/TheLog.h"
#include "state/TheInstanceVals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{


juce::PropertiesFile::Options settings_options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    options.ignoreCaseOfKeyNames = true;
    // Zero makes each change go to disk at once, so a second PropertiesFile on the same path can
    // read it without an explicit save.
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

struct InstanceValsFixture : ::testing::Test
{
    // The order of these members matters: the paths are built from the folder, and the logger and
    // the settings from the paths.
    test::TempFolder temp;
    juce::File log_file = temp / "log.txt";
    TheLog logger { log_file, "Test Host" };
    juce::File settings_file = temp / "Tessaron.settings";
    juce::PropertiesFile settings { settings_file, settings_options() };

    struct Instance
    {
        // Has to stand before vals, whose constructor is handed this pointer.
        std::shared_ptr<tessaron::Setup> setup = std::make_shared<tessaron::Setup> (setup_ids::instance_vals_type);
        TheInstanceVals vals;

        explicit Instance (juce::PropertiesFile& s)
            : vals (setup, s)
        {
        }
    };

    // The host state as the processor writes it: the state tree with the instance values as a
    // child, in the framework's binary stream.
    static juce::MemoryBlock host_state_with (const juce::ValueTree& instance_tree)
    {
        juce::ValueTree state ("qx4_Plugin");
        state.setProperty ("some_param", 0.5, nullptr);
        // A tree node can have only one parent, so a copy goes into the state and the instance's
        // own tree stays where it is.
        state.appendChild (instance_tree.createCopy(), nullptr);

        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        state.writeToStream (out);
        return block;
    }

    static void restore (Instance& instance, const juce::MemoryBlock& block)
    {
        const auto state = juce::ValueTree::readFromData (block.getData(), block.getSize());
        // Copies the properties into the existing setup instead of replacing it, so vals keeps
        // working on the same object.
        instance.setup->copy_properties_from (state.getChildWithName (setup_ids::instance_vals_type));
        // Comes after the copy, so that restored values do not count as an edit by the user.
        instance.setup->set_modified (false);
    }
};

TEST_F (InstanceValsFixture, ANewInstanceStartsFromTheLastChosenCapOrTwelve)
{
    Instance first (settings);
    EXPECT_EQ (first.vals.PolyCap.value, 12);
    EXPECT_EQ (first.vals.get_poly_cap(), 12);
    EXPECT_EQ ((int) first.setup->tree[setup_ids::PolyCap], 12);

    first.vals.PolyCap.set (6);
    // The setting is written here by hand, so the test does not depend on set() doing it.
    settings.setValue (setup_ids::LAST_SET_CAP_VALUE, 6);

    Instance second (settings);
    EXPECT_EQ (second.vals.PolyCap.value, 6);

    settings.setValue (setup_ids::LAST_SET_CAP_VALUE, 24);
    EXPECT_EQ (second.vals.PolyCap.value, 6) << "existing instances keep theirs";
    EXPECT_EQ (first.vals.get_poly_cap(), 6);
}

struct SettingCase
{
    const char* text;
    int cap;
};

// GoogleTest finds this by argument type and uses it to show the case when a test fails.
void PrintTo (const SettingCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" -> " << c.cap;
}

class InstanceValsSetting : public InstanceValsFixture, public ::testing::WithParamInterface<SettingCase>
{
};

TEST_P (InstanceValsSetting, AnEditedSettingGivesASaneCap)
{
    settings.setValue (setup_ids::LAST_SET_CAP_VALUE, GetParam().text);
    Instance instance (settings);
    EXPECT_EQ (instance.vals.PolyCap.value, GetParam().cap);
}

// Whole numbers are trimmed and held to 1 to 24: "0" gives 1 and "1000" gives 24. Text that is no
// whole number, such as "6.5" or the empty one, gives the default 12, and so does
// "99999999999999", which does not fit an int.
INSTANTIATE_TEST_SUITE_P (Texts, InstanceValsSetting,
                          ::testing::Values (SettingCase { "24", 24 }, SettingCase { " 4 ", 4 }, SettingCase { "abc", 12 },
                                             SettingCase { "", 12 }, SettingCase { "0", 1 }, SettingCase { "1000", 24 },
                                             SettingCase { "99999999999999", 12 }, SettingCase { "6.5", 12 }));

TEST_F (InstanceValsFixture, TheCapSurvivesTheHostStateRoundTripWhateverTheSettingSays)
{
    Instance saved (settings);
    saved.vals.PolyCap.set (4);
    const auto block = host_state_with (saved.setup->tree);

    // The setting now differs from the saved cap, so a 4 after the restore can only have come from
    // the block.
    settings.setValue (setup_ids::LAST_SET_CAP_VALUE, 6);
    Instance restored (settings);
    ASSERT_EQ (restored.vals.PolyCap.value, 6);

    int changes = 0;
    Receiver receiver;
    restored.vals._on_change.connect (&receiver, [&] { ++changes; });

    restore (restored, block);
    EXPECT_EQ (restored.vals.PolyCap.value, 4);
    EXPECT_EQ (restored.vals.get_poly_cap(), 4);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (restored.setup->modified);
    // Cuts the connection while the counter captured by reference is still alive.
    receiver.disconnect();
}

TEST_F (InstanceValsFixture, AHostileCapFromTheHostIsClampedOrDropped)
{
    Instance instance (settings);

    juce::ValueTree hostile (setup_ids::instance_vals_type);
    hostile.setProperty (setup_ids::PolyCap, -3, nullptr);
    restore (instance, host_state_with (hostile));
    EXPECT_EQ (instance.vals.PolyCap.value, 1);

    // A value that is no number is refused, not clamped: the 1 seen next is left over from the -3
    // before it, and the log names the ignored property.
    hostile.setProperty (setup_ids::PolyCap, "lots", nullptr);
    restore (instance, host_state_with (hostile));
    EXPECT_EQ (instance.vals.PolyCap.value, 1);
    EXPECT_TRUE (log_file.loadFileAsString().contains ("Setup OrluInstanceVals: PolyCap ignored"));
}

//==============================================================================
TEST_F (InstanceValsFixture, WithoutASettingTheAuthorIsTheSystemUser)
{
    // The logon name goes through the same cleaning, since a system user name may itself hold
    // characters that are changed.
    const auto expected = author_name_or_default (juce::SystemStats::getLogonName());
    EXPECT_EQ (get_author_name (settings), expected);
}

struct AuthorCase
{
    const char* typed;
    const char* stored;
};

void PrintTo (const AuthorCase& c, std::ostream* os)
{
    *os << '"' << c.typed << "\" -> \"" << c.stored << '"';
}

class AuthorName : public InstanceValsFixture, public ::testing::WithParamInterface<AuthorCase>
{
};

TEST_P (AuthorName, IsStoredCleanedAndReadBackFromTheFile)
{
    set_author_name (settings, GetParam().typed);

    // Another instance's copy of the settings file sees it after its reload.
    juce::PropertiesFile other (settings_file, settings_options());
    EXPECT_EQ (get_author_name (other), GetParam().stored);
}

// Angle brackets are dropped, a blank name becomes the default, and the 50 digits are cut to the
// first 40.
INSTANTIATE_TEST_SUITE_P (Names, AuthorName,
                          ::testing::Values (AuthorCase { "Ada Lovelace", "Ada Lovelace" }, AuthorCase { "<Ada>", "Ada" },
                                             AuthorCase { "    ", "UNKNOWN HERO" },
                                             AuthorCase { "12345678901234567890123456789012345678901234567890",
                                                          "1234567890123456789012345678901234567890" }));

} // namespace
} // namespace tessaron
