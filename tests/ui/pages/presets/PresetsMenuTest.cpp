/*
 * Opens the presets menu through SaveUix, turns what was shown into plain rows and checks their
 * texts, order, ticks and enabled state. Running a row's action then shows its effect on the
 * settings, the loaded patch, the OpenGL layout, the editor's height or the targets handed to the
 * openers. Most tests open the menu anew after a change, because rows describe the menu as it was
 * when it was built. A second fixture puts the desktop's own openers back and narrows PATH, so
 * that a script, or nothing, answers in place of a real program.
 */
#include "ui/pages/TopRowTestSupport.h"

#include "foundation/files/Settings.h"
#include "foundation/app/TheLog.h"
#include "ui/framework/DesktopOpener.h"

#include <unistd.h>

namespace tessaron
{
namespace
{

using namespace test;

// The bytes are the UTF-8 form of one character. They go through CharPointer_UTF8 because
// juce::String takes a plain char pointer to be ASCII.
const juce::String box_marker (juce::CharPointer_UTF8 ("\xc2\xa7"));

struct PresetsMenu : TopRowFixture
{
    // Shows the menu afresh and returns its rows. It uses EXPECT and an empty vector as fallback,
    // since gtest's ASSERT macros return without a value and so cannot stand in a function that
    // returns one.
    std::vector<MenuRow> open_menu()
    {
        // Dropping the earlier menu first makes the null check below prove that this very call
        // showed one.
        shown_menu.reset();
        auto* burger = widget<juce::Component> ("patch_burger");
        EXPECT_NE (burger, nullptr);
        page<SaveUix>().show_presets_menu();
        EXPECT_NE (shown_menu, nullptr);
        EXPECT_EQ (menu_target, burger);
        return shown_menu != nullptr ? rows_of (*shown_menu) : std::vector<MenuRow>();
    }

    // Finds a row by the beginning of its text, so AUTOSCAN is enough for the long autoscan row.
    // It throws when there is none, which gtest reports as a failure of the running test. The
    // reference points into the vector passed in: with a temporary from open_menu() it holds only
    // to the end of that full expression.
    const MenuRow& row (const std::vector<MenuRow>& rows, const juce::String& start)
    {
        auto* found = find_row (rows, start);
        if (found == nullptr)
            throw std::runtime_error (("no row " + start).toStdString());
        return *found;
    }

    // The processor's live settings, so a value written by a menu action is seen here without
    // reading the file again.
    juce::PropertiesFile& settings() { return *processor->settings; }
};

// The prefix 01_ is gone from the shown name but still gives the order: LEADS stands before BASS.
// The preset lying directly in the user folder follows after the folders.
TEST_F (PresetsMenu, UserFoldersGiveSubmenusWithoutOrderPrefixThenTheTopPresets)
{
    const auto user = get_user_presets_dir();
    write_preset (user, "01_LEADS/SAW.tessaron");
    write_preset (user, "BASS/SUB.tessaron");
    // This preset lies three folders down, yet it has to appear right beside SUB in the BASS
    // submenu.
    write_preset (user, "BASS/DEEP/DOWN/ROOT.tessaron");
    // Not a preset: the BASS list expected below has no entry for it.
    write_preset (user, "BASS/notes.txt");
    write_preset (user, "MY SOUND.tessaron");

    const auto rows = open_menu();
    const auto& user_menu = row (rows, "USER PRESETS");
    ASSERT_NE (user_menu.sub, nullptr);
    // Rows 0 and 1 are the two folders and row 2 is MY SOUND; the indexes below rest on that
    // order, which the next check confirms.
    const auto user_rows = rows_of (*user_menu.sub);
    EXPECT_EQ (texts_of (*user_menu.sub), (juce::StringArray { "LEADS", "BASS", "MY SOUND" }));

    // A sub-folder lists everything below it as one flat list.
    ASSERT_NE (user_rows[1].sub, nullptr);
    EXPECT_EQ (texts_of (*user_rows[1].sub), (juce::StringArray { "ROOT", "SUB" }));

    // A preset item loads its file and shows its place in the browser.
    user_rows[2].action();
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    // The result of the wait is not checked there, so a load that never ended would show up here
    // as a wrong file name.
    EXPECT_EQ (model->state->get_patch_filename(), user.getChildFile ("MY SOUND.tessaron").getFullPathName());
}

TEST_F (PresetsMenu, MissingRootsAreDisabledAndThePackLineStandsOnlyBeforePacks)
{
    // No factory folder, no preset, no pack.
    get_factory_presets_dir().deleteRecursively();
    // With nothing on disk, one separator stands between FACTORY and LOAD PRESET: rows 0 to 2 are
    // the header and the two roots, row 3 the line, row 4 the load item.
    auto rows = open_menu();
    EXPECT_EQ (rows[0].text, "PRESETS & PACKS");
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[1].text, "USER PRESETS");
    EXPECT_EQ (rows[2].text, "FACTORY");
    EXPECT_FALSE (rows[1].enabled);
    EXPECT_FALSE (rows[2].enabled);
    EXPECT_TRUE (rows[3].separator);
    EXPECT_EQ (rows[4].text, "LOAD PRESET ...");

    // One pack and one factory preset are added while the user folder stays empty. The pack takes
    // row 4 and brings a second separator at row 5, so everything from LOAD PRESET on moves down
    // by two.
    write_preset (get_packs_dir(), "BRASS/HORN.tessaron");
    write_preset (get_factory_presets_dir(), "KEYS/PIANO.tessaron");
    rows = open_menu();
    EXPECT_TRUE (rows[2].enabled);
    EXPECT_TRUE (rows[3].separator);
    EXPECT_EQ (rows[4].text, "BRASS");
    EXPECT_TRUE (rows[4].enabled);
    EXPECT_TRUE (rows[5].separator);
}

TEST_F (PresetsMenu, TheFixedRowsStandInTheirOrder)
{
    juce::StringArray texts;
    // The toggles end in marker characters that change with their state. trimCharactersAtEnd
    // strips any run of the given characters, so "USE OPENGL%" with box_marker and "$" after it
    // becomes plain "USE OPENGL". Separators have no text to compare and are noted as "--".
    for (const auto& r : open_menu())
        texts.add (r.separator ? "--" : r.text.trimCharactersAtEnd (juce::String ("%$") + box_marker));

    // No pack is written in this test, so FACTORY is followed by a single separator and then the
    // load item. The list is compared as a whole: a row added, removed or moved in the menu has to
    // be changed here too.
    const juce::StringArray expected { "PRESETS & PACKS",
                                       "USER PRESETS",
                                       "FACTORY",
                                       "--",
                                       "LOAD PRESET ...",
                                       "LOAD INIT PRESET",
                                       "MAKE CURRENT PATCH THE INIT PRESET",
                                       "--",
                                       "SAVE",
                                       "SAVE PRESET AS ...",
                                       "--",
                                       "INSTALL PACK ...",
                                       "CREATE PACK ...",
                                       "AUTOSCAN FOR PACKS AT PLUGIN START",
                                       "--",
                                       "LOCATIONS",
                                       "OPEN USER GUIDE",
                                       "--",
                                       "REVEAL...",
                                       "USER INTERFACE",
                                       "SCALE UI SMALL",
                                       "SCALE UI NORMAL",
                                       "SCALE UI BIG",
                                       "--",
                                       "REMEMBER UI DIMENSIONS",
                                       "USE OPENGL",
                                       "WWW",
                                       "QUORVALE COMMUNITY CHAT",
                                       "QUORVALE WEBSITE" };
    EXPECT_EQ (texts, expected);
}

TEST_F (PresetsMenu, TogglesCarryTheirMarkersAndTicks)
{
    // The key is stored in the negative, so true here means that the autoscan row must be
    // unticked.
    settings().setValue (setting_keys::disable_autoinstall_packs, true);
    // Removing the key, instead of writing a value, is what lets the check below see the default.
    settings().removeValue (setting_keys::remember_ui_dimensions);
    auto rows = open_menu();

    const auto& autoscan = row (rows, "AUTOSCAN");
    // The trailing "$" is the part that varies: the OpenGL row further down loses it when the
    // setting and the actual drawing disagree, while "%" and the box marker stay.
    EXPECT_TRUE (autoscan.text.endsWith ("%" + box_marker + "$"));
    EXPECT_FALSE (autoscan.ticked);

    const auto& remember = row (rows, "REMEMBER UI DIMENSIONS");
    EXPECT_TRUE (remember.text.endsWith ("%" + box_marker + "$"));
    EXPECT_TRUE (remember.ticked) << "remembering is the default";

    // The editor draws in software, as the setting says: the tick in the active colours.
    ASSERT_FALSE (ui->is_opengl_active());
    // The whole text is compared, not just its end, so a missing "$" and an additional character
    // would both fail.
    const auto& agreeing = row (rows, "USE OPENGL");
    EXPECT_FALSE (agreeing.ticked);
    EXPECT_EQ (agreeing.text, "USE OPENGL%" + box_marker + "$");

    // OpenGL wanted but not drawing: the tick stays inactive.
    settings().setValue (setting_keys::disable_open_gl, false);
    // The tick is read when the menu is built, so the change of the setting needs a newly opened
    // menu to be seen.
    rows = open_menu();
    const auto& disagreeing = row (rows, "USE OPENGL");
    EXPECT_TRUE (disagreeing.ticked);
    EXPECT_EQ (disagreeing.text, "USE OPENGL%" + box_marker);
}

// Each toggle is clicked twice, to see it go both ways. The menu is opened again before each
// further click, so that the action comes from rows built with the current value.
TEST_F (PresetsMenu, TogglesWriteTheirSettings)
{
    auto rows = open_menu();
    row (rows, "AUTOSCAN").action();
    // The default passed to the getter is the opposite of the expected value here and in the
    // checks below, so a key that was never written fails instead of passing by luck.
    EXPECT_TRUE (settings().getBoolValue (setting_keys::disable_autoinstall_packs, false));
    EXPECT_FALSE (row (open_menu(), "AUTOSCAN").ticked);
    row (open_menu(), "AUTOSCAN").action();
    EXPECT_FALSE (settings().getBoolValue (setting_keys::disable_autoinstall_packs, true));

    // A scale other than 1 is planted to see that switching the remembering off also puts the
    // default scale back to 1.0. The getter's default of 0.0 keeps a removed key from passing for
    // that.
    settings().setValue (setting_keys::default_ui_scale, 1.25);
    row (open_menu(), "REMEMBER UI DIMENSIONS").action();
    EXPECT_FALSE (settings().getBoolValue (setting_keys::remember_ui_dimensions, true));
    EXPECT_EQ (settings().getDoubleValue (setting_keys::default_ui_scale, 0.0), 1.0);
    row (open_menu(), "REMEMBER UI DIMENSIONS").action();
    EXPECT_TRUE (settings().getBoolValue (setting_keys::remember_ui_dimensions, false));

    // Saved to the settings file at once.
    juce::PropertiesFile reread (settings().getFile(), make_settings_options());
    // A second PropertiesFile on the same path knows only what is on disk. With false as default,
    // a value held in memory alone would fail here.
    EXPECT_TRUE (reread.getBoolValue (setting_keys::remember_ui_dimensions, false));
}

// Each click has to change two things together: the stored setting and the configurator of the
// master layout. The test goes on and then off again, ending in the state it began with.
TEST_F (PresetsMenu, UseOpenGlSwitchesTheMasterLayoutAtOnce)
{
    auto* master = ui->get_ogl_layout ("ogl_master");
    ASSERT_NE (master, nullptr);
    // The off state is a precondition: the first click below is expected to switch OpenGL on, and
    // the second to switch it off.
    ASSERT_TRUE (master->configurator.is_disabled());

    // The menu is opened from an editor that has shown a frame (before its first frame an editor
    // keeps the context waiting, so that frame comes quickly).
    ui->createComponentSnapshot (ui->getLocalBounds());

    // Switching on stores false, because this key too says "disable".
    row (open_menu(), "USE OPENGL").action();
    EXPECT_FALSE (settings().getBoolValue (setting_keys::disable_open_gl, true));
    EXPECT_FALSE (master->configurator.is_disabled());

    row (open_menu(), "USE OPENGL").action();
    EXPECT_TRUE (settings().getBoolValue (setting_keys::disable_open_gl, false));
    EXPECT_TRUE (master->configurator.is_disabled());
}

TEST_F (PresetsMenu, ScaleItemsResizeByTheirFactors)
{
    // A large pretended monitor keeps the real screen of the test machine from limiting the
    // height, above all for the big scale.
    ui->monitor_area = [] { return juce::Rectangle<int> (0, 0, 4000, 3000); };
    row (open_menu(), "SCALE UI NORMAL").action();
    // The normal height is measured, not written down, so the test holds when the layout's own
    // size changes.
    const auto normal = ui->getHeight();
    ASSERT_GT (normal, 100);

    // The big scale is chosen directly after the small one, which shows that the factors apply to
    // the normal size and not to the current one. From a normal height of 500 the heights are 350
    // and then 650; multiplying the current height would give 455. Two pixels are allowed for
    // rounding.
    for (auto [text, factor] : { std::pair<const char*, float> { "SCALE UI SMALL", 0.7f }, { "SCALE UI BIG", 1.3f } })
    {
        row (open_menu(), text).action();
        EXPECT_NEAR (ui->getHeight(), normal * factor, 2.0) << text;
    }
}

TEST_F (PresetsMenu, DocumentsRevealsAndWebItemsGoThroughTheOpeners)
{
    const auto factory = get_factory_data_dir();
    // Only the licence is written; the user guide and the changelog are left missing for the first
    // two clicks below.
    factory.getChildFile ("License.txt").replaceWithText ("licence");
    auto rows = open_menu();
    auto reveal = rows_of (*row (rows, "REVEAL...").sub);

    // A missing document does nothing; an existing one is opened itself.
    row (rows, "OPEN USER GUIDE").action();
    row (reveal, "CHANGELOG").action();
    EXPECT_TRUE (opened.isEmpty());
    row (reveal, "LICENSE").action();
    EXPECT_EQ (opened, (juce::StringArray { factory.getChildFile ("License.txt").getFullPathName() }));

    // The list grows with each opened target, so it is emptied before each group to compare that
    // group alone.
    opened.clear();
    // The logfile item opens the folder that holds the log, not the log itself, so all four
    // targets are directories.
    for (auto* text : { "LOGFILE", "USER PRESET DIR", "PACKS DIR", "RENDERS DIR" })
        row (reveal, text).action();
    EXPECT_EQ (opened, (juce::StringArray { TheLog::default_log_file().getParentDirectory().getFullPathName(),
                                            get_user_presets_dir().getFullPathName(), get_packs_dir().getFullPathName(),
                                            get_rendered_wavs_dir().getFullPathName() }));

    opened.clear();
    row (rows, "QUORVALE WEBSITE").action();
    row (rows, "QUORVALE COMMUNITY CHAT").action();
    // The two entries are read by index below, in the order of the clicks.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].startsWith ("https://"));
    EXPECT_EQ (opened[1], SaveUix::community_address());
}

/** The menu with the desktop's own openers in place of the recording ones, and PATH holding
    only a folder of the test's, where an opener may or may not stand. */
struct PresetsMenuOnTheDesktop : PresetsMenu
{
    PresetsMenuOnTheDesktop()
    {
        (root / "bin").createDirectory();
        // The openers are reached through static functions of UixBase, not through a page object.
        // From here on a click starts the real DesktopOpener path instead of adding to the opened
        // list.
        UixBase::file_opener() = saved_file_opener;
        UixBase::address_opener() = saved_address_opener;
    }

    /** An opener that notes each target and ends as one finding no program for a file does. */
    void install_opener()
    {
        // The script takes the file name DesktopOpener::program, so a lookup along PATH finds it
        // as if it were the desktop's own.
        const auto script = (root / "bin").getChildFile (DesktopOpener::program);
        // The script logs its target, then ends with 0 for a directory and 3 for anything else. It
        // gets by with shell builtins and names /bin/sh in full, as PATH leads to no other
        // programs. The last argument sets plain line feeds: with JUCE's default of carriage
        // return and line feed, the first line would name an interpreter that does not exist.
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n"
                                             "echo \"$1\" >> '"
                                                 + opened_log.getFullPathName()
                                                 + "'\n"
                                                   "[ -d \"$1\" ] && exit 0\n"
                                                   "exit 3\n",
                                             false, false, "\n"));
        // Without the execute permission the system would refuse to start the script.
        ASSERT_TRUE (script.setExecutePermission (true));
    }

    // Trimming the end drops the last line feed. Before any opener has run there is no log, which
    // reads as an empty text and gives an empty array, so the size can be polled from the start.
    juce::StringArray opened_targets() { return juce::StringArray::fromLines (opened_log.loadFileAsString().trimEnd()); }

    /** This process's children that have ended and not been collected. */
    static int defunct_children()
    {
        int n = 0;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
            if (fields.size() > 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) ::getpid())
                ++n;
        }
        return n;
    }

    // Opens the menu and keeps its rows in the members, because the returned reference points into
    // them; local vectors would be gone on return. The next call replaces both vectors and so ends
    // the use of an earlier reference.
    const MenuRow& document_row (const juce::String& text)
    {
        rows = open_menu();
        reveal = rows_of (*row (rows, "REVEAL...").sub);
        return text == "OPEN USER GUIDE" ? row (rows, text) : row (reveal, text);
    }

    juce::File opened_log = root / "work/opened.txt";
    // PATH names the test's folder alone, so the search for an opener ends at the script from
    // install_opener or finds nothing, whatever is installed on the machine.
    ScopedEnvironment path { "PATH", (root / "bin").getFullPathName() };
    std::vector<MenuRow> rows, reveal;
};

// Menu items and the files they open in the factory data folder. All but the first stand in the
// REVEAL submenu, which is why document_row picks the vector by text.
const std::pair<const char*, const char*> document_items[] = {
    { "OPEN USER GUIDE", "Tessaron Manual.pdf" },
    { "CHANGELOG", "_CHANGELOG.txt" },
    { "LICENSE", "License.txt" },
};

// The bin folder stays empty here, so no program can be started. Each click must put the full path
// of its document on the message line instead.
TEST_F (PresetsMenuOnTheDesktop, WithoutAnOpenerEachDocumentShowsWhereItLiesOnTheMessageLine)
{
    auto messages = processor->get_user_message();
    ASSERT_NE (messages, nullptr);

    for (const auto& [item, name] : document_items)
    {
        const auto file = get_factory_data_dir().getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("document"));
        // Emptied for each item, so that the path found below comes from this click.
        messages->error.clear();
        document_row (item).action();
        // Gives the message loop some turns before the message is read.
        pump_messages (20);
        EXPECT_TRUE (messages->error.contains (file.getFullPathName())) << item << ": \"" << messages->error << "\"";
    }
    EXPECT_EQ (DesktopOpener::running(), 0);
}

// Each document leads to two targets: the file itself, for which the script ends with 3, and then
// its folder, for which it ends with 0. Three documents therefore make six log lines, the folder
// appearing three times.
TEST_F (PresetsMenuOnTheDesktop, EachOpenerIsCollectedAsItEndsAndADocumentItCannotOpenIsShownInItsFolder)
{
    install_opener();
    auto messages = processor->get_user_message();
    juce::StringArray expected;

    for (const auto& [item, name] : document_items)
    {
        const auto file = get_factory_data_dir().getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("document"));
        document_row (item).action();
        expected.add (file.getFullPathName());
        expected.add (file.getParentDirectory().getFullPathName());
    }

    // The editor's ticks collect each opener as it ends; one that found no program for the
    // document has its folder revealed.
    ASSERT_TRUE (pump_until ([&] { return opened_targets().size() >= expected.size() && DesktopOpener::running() == 0; }, 10000))
        << opened_targets().joinIntoString (" | ");
    // The clicks do not wait for each other, so the openers may write their lines in any order;
    // both lists are sorted before comparing. The wait above accepts more lines than expected, and
    // it is the comparison below that catches a surplus or a duplicate.
    auto seen = opened_targets();
    seen.sort (false);
    expected.sort (false);
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (defunct_children(), 0);
    // The message line is for the case without an opener; here each folder could be opened, so
    // nothing may be written there.
    EXPECT_TRUE (messages->error.isEmpty()) << messages->error;
}

TEST_F (PresetsMenu, OnlyPlainHttpsAddressesReachTheOpener)
{
    auto& bar = page<SaveUix>();
    // The refused addresses cover an empty text, a scheme with nothing after it, other schemes,
    // and a blank, a line feed or a quote inside an otherwise good address. The capital HTTPS is
    // accepted, so the scheme is compared without regard to case.
    struct Case
    {
        juce::String address;
        bool opened;
    } cases[] = {
        { "https://example.invalid/community", true },
        { "HTTPS://example.invalid/", true },
        { "", false },
        { "https://", false },
        { "http://example.invalid/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://example.invalid/a b", false },
        { "https://example.invalid/\n--help", false },
        { "https://example.invalid/\"x", false },
    };

    for (const auto& c : cases)
    {
        opened.clear();
        // The log keeps the refusals of earlier cases, so each case is judged by the difference:
        // no new line when opened, exactly one when refused.
        const auto refusals = log.count_containing ("open_web_address refused");
        bar.open_web_address (c.address);
        EXPECT_EQ (opened.size(), c.opened ? 1 : 0) << c.address;
        EXPECT_EQ (log.count_containing ("open_web_address refused"), refusals + (c.opened ? 0 : 1)) << c.address;
    }
}

} // namespace
} // namespace tessaron
