/*
 * Pins down where the program's data folders and files lie and which of them a mere request
 * creates. The fixture points the user, shared and downloads roots into a temporary folder through
 * environment variables, so the getters work on an empty tree and their side effects can be seen
 * on disk. A table covers the getters that take no argument, and single tests cover files that
 * stand in a folder's place. The last tests leave the fixture out and check the order in which the
 * roots are looked up.
 */
#include "foundation/files/DataFolders.h"
#include "foundation/files/SystemFolders.h"
#include "support/JucePrinters.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace tessaron;
using tessaron::test::ScopedEnvironment;
using tessaron::test::TempFolder;

namespace
{

// Every root redirected into a fresh folder, as on a fresh machine.
struct DataFolders : ::testing::Test
{
    // Has to stay the first member: the overrides below build their values from it, and members
    // are initialised in order of declaration.
    TempFolder temp;
    ScopedEnvironment user { "TESSARON_USER_DATA_DIR", (temp / "user").getFullPathName() };
    ScopedEnvironment shared { "TESSARON_SHARED_DATA_DIR", (temp / "shared").getFullPathName() };
    ScopedEnvironment downloads { "TESSARON_DOWNLOADS_DIR", (temp / "dl").getFullPathName() };

    // Spelled out by hand rather than taken from the code under test, so a change to the maker or
    // product folder shows up as a failure.
    juce::File user_folder() const { return temp / "user/Quorvale/Tessaron"; }
    juce::File factory_folder() const { return temp / "shared/Quorvale/Tessaron"; }
};

} // namespace

TEST_F (DataFolders, RootsFollowTheEnvironmentWithMakerAndProductFolders)
{
    EXPECT_EQ (get_user_data_dir(), user_folder());
    EXPECT_EQ (get_factory_data_dir(), factory_folder());
    // Unlike the other two roots, the downloads folder gets no maker and product folders appended.
    EXPECT_EQ (get_downloads_dir(), temp / "dl");
}

TEST_F (DataFolders, UserFolderAloneCreatesNothingButUserPresetsCreatesTheChain)
{
    // Called for its side effect alone: asking for the root must not leave a folder on disk.
    get_user_data_dir();
    EXPECT_FALSE (user_folder().exists());

    EXPECT_EQ (get_user_presets_dir(), user_folder().getChildFile ("USER PRESETS"));
    EXPECT_TRUE (user_folder().getChildFile ("USER PRESETS").isDirectory());
}

TEST_F (DataFolders, FactoryFolderIsCreatedButAFileInItsPlaceIsLeftAlone)
{
    EXPECT_TRUE (get_factory_data_dir().isDirectory());

    factory_folder().deleteRecursively();
    // create() makes an empty plain file, here under the very path that the getter would like to
    // use as a folder.
    ASSERT_TRUE (factory_folder().create());
    get_factory_data_dir();
    EXPECT_TRUE (factory_folder().existsAsFile());
}

TEST_F (DataFolders, AUsersFileWhereTheWavetableFolderBelongsIsKeptAndNoFolderIsGiven)
{
    const auto blocker = factory_folder().getChildFile ("WAVETABLES");
    // The getter has not run yet, so the parent chain must be made before a file can be written
    // into it.
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("the user's own notes"));

    // A null File is the answer when the folder can't be had; callers have to expect it.
    EXPECT_EQ (get_wavetables_dir(), juce::File());
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (blocker.loadFileAsString(), "the user's own notes");
}

TEST_F (DataFolders, UsageStatsFileIsLeftBehindEmpty)
{
    const auto file = get_usage_stats_file();
    EXPECT_EQ (file, user_folder().getChildFile ("use_stats.txt"));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // A second request must not empty a file that already has content.
    file.replaceWithText ("kept");
    get_usage_stats_file();
    EXPECT_EQ (file.loadFileAsString(), "kept");
}

// One row of the path table: a getter, the path it should return and whether it makes a folder
// there.
struct FolderCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    juce::File (*get)();
    // Picks the root that the relative path hangs from: true for the factory folder, false for the
    // user's.
    bool factory;
    const char* relative;
    // Whether a folder stands at the path after the call. It is false for getters that return a
    // file path, and also for one that returns a folder without making it.
    bool created;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo (const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DataFolderPaths : public DataFolders, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P (DataFolderPaths, PathAndCreation)
{
    const auto& c = GetParam();
    const auto expected = (c.factory ? factory_folder() : user_folder()).getChildFile (c.relative);

    // Has to run before the check for a folder, since making the folder is a side effect of this
    // call.
    const auto result = c.get();
    EXPECT_EQ (result, expected);
    EXPECT_EQ (result.isDirectory(), c.created);
}

// For example, "init" expects FACTORY/INIT.tessaron below the factory folder and no folder of that
// name, while "user_setups" expects a setups folder that exists afterwards.
INSTANTIATE_TEST_SUITE_P (
    All, DataFolderPaths,
    ::testing::Values (FolderCase { "factory_presets", get_factory_presets_dir, true, "FACTORY", false },
                       FolderCase { "user_presets", get_user_presets_dir, false, "USER PRESETS", true },
                       FolderCase { "init", get_factory_init_preset_file, true, "FACTORY/INIT.tessaron", false },
                       FolderCase { "packs", get_packs_dir, true, "PACKS", true },
                       FolderCase { "wavetables", get_wavetables_dir, true, "WAVETABLES", true },
                       FolderCase { "resonators", get_resonators_dir, true, "RESONATORS", true },
                       FolderCase { "factory_sections", get_factory_section_presets_dir, true, "SECTION_PRESETS", true },
                       FolderCase { "user_sections", get_user_section_presets_dir, false, "SECTION_PRESETS", true },
                       FolderCase { "factory_sub", get_factory_sub_presets_file, true, "factory_sub_presets.txt", false },
                       FolderCase { "user_sub", get_user_sub_presets_file, false, "user_sub_presets.txt", false },
                       FolderCase { "collections", get_collections_dir, false, "Collections", true },
                       FolderCase { "factory_setups", get_factory_setups_dir, true, "setups", true },
                       FolderCase { "user_setups", get_user_setups_dir, false, "setups", true },
                       FolderCase { "most_recent", get_most_recent_setup_file, false, "setups/MOST RECENT.synsetup", false },
                       FolderCase { "wavs", get_rendered_wavs_dir, false, "RENDERED WAVS", true },
                       FolderCase { "wavetable_renders", get_rendered_wavetables_dir, false, "RENDERED WAVETABLES", true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DataFolders, BlockPresetFilesMakeTheirFolder)
{
    EXPECT_EQ (get_user_block_presets_file ("Chain"), user_folder().getChildFile ("BLOCK_PRESETS/Chain.bps"));
    EXPECT_TRUE (user_folder().getChildFile ("BLOCK_PRESETS").isDirectory());
    EXPECT_EQ (get_factory_block_presets_file ("Chain"), factory_folder().getChildFile ("BLOCK_PRESETS/Chain.bps"));
    EXPECT_TRUE (factory_folder().getChildFile ("BLOCK_PRESETS").isDirectory());
}

TEST_F (DataFolders, RandomRollerLiesInADesignerFolderOfFactory)
{
    const auto file = get_random_roller_preset_file();
    EXPECT_EQ (file.getFileName(), "RANDOM ROLLER.tessaron");
    // Only the level above is compared, so the designer folder's own name may change without
    // breaking this.
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), factory_folder().getChildFile ("FACTORY"));
}

TEST (DataFolderRoots, RelativeOverridesAreIgnored)
{
    // A relative path would depend on the host's working directory, so the lookup passes over it
    // to XDG_DATA_HOME.
    ScopedEnvironment user { "TESSARON_USER_DATA_DIR", "relative/folder" };
    ScopedEnvironment xdg { "XDG_DATA_HOME", "/xdg/data" };
    EXPECT_EQ (platform::user_data_root(), juce::File ("/xdg/data"));

    ScopedEnvironment dl { "TESSARON_DOWNLOADS_DIR", "" };
    ScopedEnvironment xdg_dl { "XDG_DOWNLOAD_DIR", "/somewhere/dl" };
    EXPECT_EQ (platform::downloads_folder(), juce::File ("/somewhere/dl"));
}

// A host started with HOME set but empty must not put the user's files under the root folder.
TEST (DataFolderRoots, AnEmptyHomeCountsAsMissing)
{
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    // getpwuid returns storage that a later call may overwrite, so the path is copied before the
    // code under test runs.
    const juce::File account_home (account->pw_dir);
    ASSERT_TRUE (account_home.isDirectory());

    // With these four out of the way, HOME and the account entry are all that is left to decide
    // the result.
    ScopedEnvironment user { "TESSARON_USER_DATA_DIR", "" };
    ScopedEnvironment xdg { "XDG_DATA_HOME", "" };
    ScopedEnvironment dl { "TESSARON_DOWNLOADS_DIR", "" };
    ScopedEnvironment xdg_dl { "XDG_DOWNLOAD_DIR", "" };

    // Blanks and a relative path count as missing too, not just an unset value.
    for (const char* home : { "", "  ", "relative/home" })
    {
        ScopedEnvironment empty_home { "HOME", home };
        EXPECT_EQ (platform::user_data_root(), account_home.getChildFile (".local/share")) << "HOME='" << home << "'";
        EXPECT_EQ (platform::downloads_folder(), account_home.getChildFile ("Downloads")) << "HOME='" << home << "'";
    }

    // An absolute HOME wins over the account's entry.
    ScopedEnvironment set_home { "HOME", "/home/elsewhere" };
    EXPECT_EQ (platform::user_data_root(), juce::File ("/home/elsewhere/.local/share"));
}

TEST (DataFolderRoots, ProductUrlEndsInTheLowerCaseProductName)
{
    EXPECT_TRUE (get_product_url().endsWith ("/plugins/tessaron"));
    EXPECT_TRUE (get_product_url().startsWith ("https://"));
}
