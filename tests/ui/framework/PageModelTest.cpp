/*
 * Tests the pages that drive an editor's widgets, in three layers with a fixture each. The first
 * records page events in a journal to fix their order: construction, linking, ticks and
 * destruction. The second puts one page on a whole processor and editor and calls its services for
 * parameters, labels, menus, files and settings. The third builds on it for saving, loading and
 * randomising a parameter section. Menus, file opening and held keys go through static hooks that
 * tests replace, so fixtures or tests must put them back. Undo checks read the state tree first,
 * because that call moves pending parameter values into it.
 */
#include "ui/widgets/WidgetTestKeys.h"
#include "ui/framework/kit/KitTestSupport.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "presets/PresetNameGenerator.h"
#include "state/VoskUndoManager.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/uix/UixBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

/** A page that writes what happens to it into a shared journal. */
struct RecordingPage : UixBase
{
    // The journal is held by reference and written to in the destructor as well, so it has to
    // outlive the page.
    RecordingPage (PluginUi& e, juce::StringArray& journal, const juce::String& name)
        : UixBase (e),
          journal (journal),
          name (name)
    {
        journal.add (name + " made");
    }

    ~RecordingPage() override { journal.add (name + " gone"); }

    // The hooks do nothing but add a line with the page's name, so the journal's order is exactly
    // the order in which the pages were called.
    void link_state() override { journal.add (name + " link_state"); }
    void link_signals() override { journal.add (name + " link_signals"); }
    void link_widgets() override { journal.add (name + " link_widgets"); }
    void sync_widgets() override { journal.add (name + " sync_widgets"); }
    void on_all_built() override { journal.add (name + " on_all_built"); }
    void on_timer() override { journal.add (name + " tick"); }

    juce::StringArray& journal;
    juce::String name;
};

struct RecordingEditor : PluginUi
{
    using PluginUi::PluginUi;

    // The pages write into the journal as they go: they go before it does.
    ~RecordingEditor() override { uix_set->clear(); }

    // Runs once per build_uix_set(). The counter goes up before the pages are made, so the first
    // build gives a1 and b1 and the second a2 and b2, which lets a test tell old pages from new
    // ones. The set owns the pages it is given.
    void add_pages (UixSet& set) override
    {
        ++generation;
        for (auto name : { "a", "b" })
            set.add (new RecordingPage (*this, journal, name + juce::String (generation)));
    }

    juce::StringArray journal;
    int generation = 0;
};

// Swaps the plain editor of KitFixture for a recording one and keeps a typed pointer to it beside
// the owning one.
struct PageModelFixture : KitFixture
{
    PageModelFixture()
    {
        // The inherited editor goes before the next is constructed, so the two never exist
        // together on the same processor.
        editor.reset();
        recording = new RecordingEditor (processor);
        editor.reset (recording);
        // The mark is taken after the construction, which keeps whatever the editor logged while
        // starting up on the earlier side of it.
        lines_before = log.lines().size();
    }


    // Does not own the editor, and dangles as soon as editor is reset.
    RecordingEditor* recording = nullptr;
};

} // namespace

TEST_F (PageModelFixture, PhasesRunPageByPageThenAllBuiltForAll)
{
    recording->build_uix_set();

    // Both pages exist before the first is linked, but a1 runs its four link and sync steps while
    // b1 is still unlinked. Code that needs another page fully linked therefore belongs in
    // on_all_built.
    const juce::StringArray expected { "a1 made",         "b1 made",         "a1 link_state",   "a1 link_signals",
                                       "a1 link_widgets", "a1 sync_widgets", "b1 link_state",   "b1 link_signals",
                                       "b1 link_widgets", "b1 sync_widgets", "a1 on_all_built", "b1 on_all_built" };
    EXPECT_EQ (recording->journal, expected);
}

TEST_F (PageModelFixture, RebuildDestroysEveryOldPageBeforeTheFirstNewOne)
{
    recording->build_uix_set();
    // Clearing the journal between the builds makes index 0 the first event of the rebuild.
    recording->journal.clear();
    recording->build_uix_set();

    // If a new page were made while an old one lived, both would be attached to the same widgets
    // for a time; the three entries in this order rule that out.
    EXPECT_EQ (recording->journal[0], "a1 gone");
    EXPECT_EQ (recording->journal[1], "b1 gone");
    EXPECT_EQ (recording->journal[2], "a2 made");
}

TEST_F (PageModelFixture, TickReachesNoPageBeforeTheEditorIsConstructed)
{
    recording->build_uix_set();
    recording->journal.clear();

    // The timer function is called directly, so no message loop is needed and nothing depends on
    // timing. The pages are already built here, and still the tick must not reach them.
    recording->on_ui_timer();
    EXPECT_TRUE (recording->journal.isEmpty());

    recording->set_constructed();
    recording->on_ui_timer();
    EXPECT_EQ (recording->journal, (juce::StringArray { "a1 tick", "b1 tick" }));
}

TEST_F (PageModelFixture, PagesDieBeforeTheKitsWidgets)
{
    // The probe has to exist before the count is taken, since it is the kit's widget whose
    // survival is observed.
    editor->kit->add_component ("probe", new Probe (editor.get()), true);
    recording->build_uix_set();

    // A count of living probes cannot be negative, so -1 would show that the watcher's destructor
    // never ran.
    int living_when_pages_died = -1;
    // Writes the number of living probes into a local of the test at the moment of its own
    // destruction, which is the one point where the order can be seen.
    struct Watcher : UixBase
    {
        Watcher (PluginUi& e, int& seen)
            : UixBase (e),
              seen (seen)
        {
        }
        ~Watcher() override { seen = Probe::living(); }
        int& seen;
    };
    // If the kit's widgets went first, the watcher would see one probe fewer than this.
    const auto before = Probe::living();
    editor->uix_set->add (new Watcher (*editor, living_when_pages_died));
    editor.reset();

    EXPECT_EQ (living_when_pages_died, before);
}

TEST_F (PageModelFixture, LookUpsLogOnceAndFindIsSilent)
{
    editor->kit->add_component ("probe", new Probe (editor.get()), true);
    auto* page = new UixBase (*editor);
    editor->uix_set->add (page);

    // The counts in this test are running totals: find leaves them at 0, the failed look-up makes
    // 1, the one with the wrong type makes 2, and the successful one adds nothing.
    EXPECT_EQ (page->find ("nothing"), nullptr);
    EXPECT_EQ (messages().size(), 0);

    EXPECT_EQ (page->get_layoutable ("nothing"), nullptr);
    EXPECT_EQ (messages(), juce::StringArray ("ERROR: UixSet failed " + juce::String::repeatedString ("#", 52)));

    // A known id of another type gives the same single line.
    EXPECT_EQ (page->get_button ("probe"), nullptr);
    EXPECT_EQ (messages().size(), 2);
    EXPECT_NE (page->get_layoutable ("probe"), nullptr);
    EXPECT_EQ (messages().size(), 2);
}

TEST_F (PageModelFixture, EmptySetHasNoCableViewAndOneGroupPerName)
{
    // With no page added the look-up returns null and reports it in one line, so callers have to
    // allow for a null result.
    EXPECT_EQ (editor->uix_set->get_cable_view_uix(), nullptr);
    EXPECT_EQ (messages().size(), 1);
    EXPECT_TRUE (messages()[0].contains ("UixSet failed"));

    // Asking twice for one name must give the same object, as widgets that share a name are meant
    // to share a group.
    EXPECT_EQ (editor->get_selection_group ("slider"), editor->get_selection_group ("slider"));
}

//==============================================================================
namespace
{

/** An editor base over a whole instance, with one page whose services are under test. */
struct ServicesFixture : ::testing::Test
{
    ServicesFixture()
    {
        // The colour table is filled before the editor exists, so that names looked up during its
        // construction can already be found.
        fill_test_colours();
        processor = std::make_unique<TheProcessor>();
        editor = std::make_unique<PluginUi> (*processor);
        // Owned by the set from the next line on; the member is kept for access and becomes
        // invalid with the editor.
        page = new TheUixBase (*editor);
        editor->uix_set->add (page);
        lines_before = log.lines().size();
    }

    ~ServicesFixture() override
    {
        // The hook is static and the tests' lambdas refer to their own locals, which are gone by
        // now. It is emptied before the editor is destroyed, so nothing can call it in between.
        UixBase::menu_display_seam() = nullptr;
        editor.reset();
    }

    // Returns what was logged after the fixture was ready, cut after the first ": ". "ERROR:
    // UixSet failed" becomes "UixSet failed", and a line without that separator becomes an empty
    // text. "UixBase :238" is not a cut point, because its colon has no blank after it.
    juce::StringArray messages() const
    {
        const auto lines = log.lines();
        juce::StringArray result;
        for (int i = lines_before; i < lines.size(); ++i)
            result.add (lines[i].fromFirstOccurrenceOf (": ", false, false));
        return result;
    }

    /** The first host parameter the condition holds for. */
    template <typename Fn>
    juce::String find_param (Fn&& condition)
    {
        // Choosing by property keeps the tests free of fixed parameter names. Ids without a
        // parameter are passed over, and no match gives an empty id, which callers have to check.
        for (const auto& id : page->get_host_param_ids())
            if (auto p = page->get_param (id); p != nullptr && condition (*p))
                return id;
        return {};
    }

    LogCapture log;
    TempFolder user;
    // Declared after the folder it points to and before the processor, because members are
    // initialised in this order and the processor must start with the variable already set.
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<PluginUi> editor;
    TheUixBase* page = nullptr;
    int lines_before = 0;
};

} // namespace

TEST_F (ServicesFixture, ParameterServicesReadWriteAndClamp)
{
    ASSERT_NE (page->model, nullptr);

    const auto two = find_param ([] (PluginParam& p) { return p.def.get_num_choices() == 2; });
    const auto three = find_param ([] (PluginParam& p) { return p.def.get_num_choices() == 3; });
    // Needs room for both -0.5 and 2.9 and no step size, so that the truncation test below can set
    // these values as they are.
    const auto wide = find_param (
        [] (PluginParam& p) { return ! p.def.is_choice() && p.def.min < -1.0f && p.def.max > 3.0f && p.def.interval == 0.0f; });
    ASSERT_TRUE (two.isNotEmpty() && three.isNotEmpty() && wide.isNotEmpty());

    // Exactly half way counts as off for a parameter with two choices.
    page->set_param_normalized (two, 0.5f);
    EXPECT_FALSE (page->is_param_on (two));
    EXPECT_TRUE (page->is_param_off (two));

    // Values outside 0 to 1 are brought to the nearer end: -0.3 reads back as 0 and 1.7 as 1.
    page->set_param_normalized (wide, -0.3f);
    EXPECT_EQ (page->get_param_normalized (wide), 0.0f);
    page->set_param_normalized (wide, 1.7f);
    EXPECT_EQ (page->get_param_normalized (wide), 1.0f);

    // Switching on goes to the first choice after zero, not to the highest. That is 1/1 = 1.0 with
    // two choices and 1/2 = 0.5 with three.
    page->set_param_normalized (two, 0.0f);
    page->switch_param_on (two);
    EXPECT_EQ (page->get_param_normalized (two), 1.0f);
    page->set_param_normalized (three, 0.0f);
    page->switch_param_on (three);
    EXPECT_EQ (page->get_param_normalized (three), 0.5f);

    // 1.0 is the last of three choices, so the next step has to wrap round to index 0.
    page->set_param_normalized (three, 1.0f);
    page->cycle_param_choice (three);
    EXPECT_EQ (page->get_param_int (three), 0);

    const auto p = page->get_param (wide);
    // The integer reading cuts towards zero. Rounding would turn 2.9 into 3, and rounding down
    // would turn -0.5 into -1.
    for (auto [plain, truncated] : { std::pair { 2.9f, 2 }, std::pair { -0.5f, 0 } })
    {
        page->set_param_normalized (wide, p->to_value01 (plain));
        EXPECT_EQ (page->get_param_int (wide), truncated) << plain;
    }
}

TEST_F (ServicesFixture, MissingParameterReportsItsLineOnce)
{
    // A missing id yields harmless values: "invalid", 0 and off. Of the four calls three leave a
    // line, because repeating the same request is not reported again. The number after "UixBase :"
    // is part of the compared text.
    EXPECT_EQ (page->get_param_choice_text ("no_such_param_x1"), "invalid");
    EXPECT_EQ (page->get_param_choice_text ("no_such_param_x1"), "invalid");
    EXPECT_EQ (page->get_param_value ("no_such_param_x1"), 0.0f);
    EXPECT_TRUE (page->is_param_off ("no_such_param_x1"));

    EXPECT_EQ (messages(), (juce::StringArray {
                               "ASSERT FAILED at UixBase :238 no_such_param_x1 " + juce::String::repeatedString ("#", 52),
                               "ASSERT FAILED at UixBase :297 no_such_param_x1 " + juce::String::repeatedString ("#", 52),
                               "ASSERT FAILED at UixBase :277 no_such_param_x1 " + juce::String::repeatedString ("#", 52) }));
}

TEST_F (ServicesFixture, MissingWidgetLogsLookUpAndAssertionFirstThenOnlyTheLookUp)
{
    // Two calls leave three lines: the failed look-up is logged both times, the assertion just the
    // first time.
    page->set_widget_visible ("no_widget_x1", true);
    page->set_widget_visible ("no_widget_x1", true);

    const auto hashes = " " + juce::String::repeatedString ("#", 52);
    EXPECT_EQ (messages(), (juce::StringArray { "UixSet failed" + hashes, "ASSERT FAILED at UixBase :578 no_widget_x1" + hashes,
                                                "UixSet failed" + hashes }));
}

TEST_F (ServicesFixture, WidgetParamWithAnEqualValueNeitherLaysOutNorRepaints)
{
    // Counts the two reactions to a changed parameter, laying out and re-reading, which a
    // redundant call is supposed to spare.
    struct Counting : Probe
    {
        using Probe::Probe;
        void resized() override { ++layouts; }
        void on_params_changed() override { ++changes; }
        int layouts = 0, changes = 0;
    };
    auto* probe = new Counting (editor.get());
    editor->kit->add_component ("probe", probe, true);

    page->set_widget_param ("probe", "text", "hello");
    EXPECT_EQ (probe->text, "hello");
    EXPECT_EQ (probe->layouts, 1);
    EXPECT_EQ (probe->changes, 1);

    // Services like this one may be called on each tick, so the equal text has to be noticed
    // before any layout work starts.
    page->set_widget_param ("probe", "text", "hello");
    EXPECT_EQ (probe->layouts, 1);
    EXPECT_EQ (probe->changes, 1);
}

TEST_F (ServicesFixture, TempoMenuListsWholeTemposAndSwitchesSyncOffInOneUndoStep)
{
    juce::PopupMenu shown;
    // Catches the menu instead of opening a window, so its items can be read and run without a
    // screen.
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };

    page->set_param_normalized ("seq_sync_bpm", 1.0f);
    page->set_param_value ("seq_bpm", 97.0f);
    auto& undo = page->model->get_undo_manager();
    // Moves the two values just set into the tree before the history is cleared. Left pending,
    // they would be copied later and end up in the undo step that the menu makes.
    page->model->get_state_tree();
    undo.clearUndoHistory();

    page->show_bpm_menu ({}, "seq_sync_bpm", "seq_bpm", "Set tempo", [] (int bpm) { return (float) bpm; });

    juce::StringArray texts;
    std::function<void()> action_of_120;
    // Keeps the action of one entry so that it can be run after the iteration, as a click would.
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
    {
        texts.add (it.getItem().text);
        if (it.getItem().text == "120")
            action_of_120 = it.getItem().action;
    }
    // Whole numbers from 20 to 199 give 199 - 20 + 1 = 180 entries, so index 179 holds "199".
    ASSERT_EQ (texts.size(), 180);
    EXPECT_EQ (texts[0], "20");
    EXPECT_EQ (texts[179], "199");

    ASSERT_TRUE (action_of_120 != nullptr);
    action_of_120();
    // Choosing a tempo also turns the host sync off. The small tolerance covers the conversion
    // through the parameter's normalised range.
    EXPECT_FALSE (page->is_param_on ("seq_sync_bpm"));
    EXPECT_NEAR (page->get_param_value ("seq_bpm"), 120.0f, 0.01f);

    // The parameter state copies values into its tree on a timer; that copy is the undo step.
    page->model->get_state_tree();
    EXPECT_EQ (undo.getUndoDescription(), "Set tempo");
    // A single undo must bring back both the sync and the 97, with nothing left to undo. Two
    // separate steps would leave canUndo() true.
    undo.undo();
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (page->is_param_on ("seq_sync_bpm"));
    EXPECT_NEAR (page->get_param_value ("seq_bpm"), 97.0f, 0.01f) << "the tempo returns with the sync";
}

// The real menus on the screen: one at a time, and none outliving the editor. A menu closes
// itself while no window of the process has the focus, which another test's window on a shared
// display takes: on a display of its own.
struct KeyboardFocusScreenMenus : ServicesFixture
{
};

TEST_F (KeyboardFocusScreenMenus, ASecondMenuClosesTheFirstAndAClosingEditorTakesItsMenuWithoutAnAction)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    // With the hook empty, show_popup_menu opens a real menu.
    UixBase::menu_display_seam() = nullptr;
    editor->setBounds (0, 0, 400, 300);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The editor needs the focus before a menu opens, or the menu could close by itself and blur
    // what is tested.
    take_window_focus (*editor);

    // Counts the visible desktop windows with the name that JUCE gives to its popup menus, so a
    // menu that is closing but still visible is counted too.
    const auto menus_shown = [] {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
                ++n;
        return n;
    };
    bool first_ran = false, second_ran = false;
    // The flag is captured by reference, so it has to live longer than the menu; both flags are
    // locals declared before any menu is opened.
    const auto menu_with = [] (const char* text, bool& ran) {
        juce::PopupMenu menu;
        menu.addItem (juce::PopupMenu::Item (text).setAction ([&ran] { ran = true; }));
        return menu;
    };

    page->show_popup_menu (menu_with ("FIRST", first_ran), nullptr, 1);
    ASSERT_TRUE (pump_until ([&] { return menus_shown() == 1; }, 3000)) << "the first menu opens";
    // Opened while the first is still up. After pumping, one menu must be left, and since no
    // action ran, the first was dismissed rather than chosen from.
    page->show_popup_menu (menu_with ("SECOND", second_ran), nullptr, 1);
    pump_messages (300);
    EXPECT_EQ (menus_shown(), 1) << "the second menu replaces the first";
    EXPECT_FALSE (first_ran) << "a dismissed menu runs no action";

    // Another window of the process keeps the focus, so the menu cannot close itself for a lost
    // focus: only the editor's going closes it.
    TestWindow other;
    pump_messages (100);
    // The menu must still be open here, otherwise the zero below would say nothing about the
    // editor's closing.
    ASSERT_EQ (menus_shown(), 1);
    editor.reset();
    pump_messages (300);
    EXPECT_EQ (menus_shown(), 0) << "no menu outlives its editor";
    EXPECT_FALSE (second_ran);
}

TEST_F (ServicesFixture, ChangesFromAnotherThreadReachTheHandlerWithinOneTickWithoutAllocating)
{
    const auto id = juce::String ("seq_bpm");
    float seen = -1.0f;
    int calls = 0;
    // The counter and the value are plain variables, which works because the handler runs on the
    // test's own thread: either in the tick or directly inside the setter.
    page->on_param_change (id, [&] (float v) {
        seen = v;
        ++calls;
    });
    // Ticks reach the pages only after this call, and the tick is what delivers changes made on
    // other threads.
    editor->set_constructed();

    // Looked up before the thread starts, so the look-up itself is not part of the measured work.
    auto param = page->get_param (id);
    std::atomic<bool> allocated { false };
    // Plays the part of a host's audio thread. The guard sits inside the thread so that it
    // measures there, and its count is read before it goes out of scope. The last write, 0.25, is
    // the value the handler must see.
    std::thread automation ([&] {
        AllocationGuard guard;
        for (int i = 0; i < 10000; ++i)
            param->value->set_value01_now ((float) (i % 1000) / 1000.0f);
        param->value->set_value01_now (0.25f);
        allocated = guard.allocations() != 0;
    });
    automation.join();

    EXPECT_FALSE (allocated.load());
    // The 10001 writes have called nothing yet. The tick then folds them into one call with the
    // latest value, so a handler must not expect to see the values in between.
    EXPECT_EQ (calls, 0);
    editor->on_ui_timer();
    EXPECT_EQ (calls, 1);
    EXPECT_FLOAT_EQ (seen, 0.25f);

    // On the message thread a change arrives at once, and the tick does not deliver it again.
    page->set_param_normalized (id, 0.5f);
    EXPECT_EQ (calls, 2);
    editor->on_ui_timer();
    EXPECT_EQ (calls, 2);
}

namespace
{

// Holds copies of what a test needs, so the rows stay usable after the menu they came from is
// gone.
struct MenuItemRow
{
    juce::String text;
    bool separator = false;
    std::function<void()> action;
};

/** The items of a menu in order, a column break written as the item text "|". */
std::vector<MenuItemRow> list_items (const juce::PopupMenu& menu)
{
    std::vector<MenuItemRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.isSeparator, item.action });
        // The break becomes a row of its own after its item, so the column layout can be compared
        // as plain text, for example "a,|,b". Counts of real items have to leave these rows out.
        if (item.shouldBreakAfter)
            rows.push_back ({ "|", false, nullptr });
    }
    return rows;
}

juce::String texts_of (const std::vector<MenuItemRow>& rows)
{
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add (row.text);
    return texts.joinIntoString (",");
}

} // namespace

TEST_F (ServicesFixture, RateMenusListTheDivisionsInTheirColumns)
{
    // Rates are in cycles per bar, so the range must reach from 64 bars, which is 1/64, to the
    // triplet 1/32t, which is 32 * 1.5 = 48.
    const auto id = find_param ([] (PluginParam& p) {
        return ! p.def.is_choice() && p.def.min <= 1.0f / 64.0f && p.def.max >= 48.0f && p.def.interval == 0.0f;
    });
    ASSERT_TRUE (id.isNotEmpty());
    const auto param = page->get_param (id);

    struct Case
    {
        // The number of items excludes the column marks: 6 + 6 + 5 + 5 + 5 = 27 in the full list
        // and 5 + 5 + 5 + 5 = 20 in the short one.
        bool short_list;
        int items;
        const char* texts;
    };
    const Case cases[] = {
        { false, 27,
          "1 bar,1.5 bars,2 bar,3 bars,4 bars,6 bars,|,8 bars,12 bars,16 bars,24 bars,32 bars,64 bars,|,"
          "1/2,1/4,1/8,1/16,1/32,|,1/2d,1/4d,1/8d,1/16d,1/32d,|,1/2t,1/4t,1/8t,1/16t,1/32t,|" },
        { true, 20,
          "1 bar,1.5 bars,2 bar,3 bars,4 bars,|,"
          "1/2,1/4,1/8,1/16,1/32,|,1/2d,1/4d,1/8d,1/16d,1/32d,|,1/2t,1/4t,1/8t,1/16t,1/32t,|" },
    };
    for (const auto& c : cases)
    {
        const auto rows = list_items (page->make_sync_rate_menu (param, "Set rate", c.short_list));
        EXPECT_EQ (texts_of (rows), c.texts);
        EXPECT_EQ ((int) std::count_if (rows.begin(), rows.end(), [] (auto& r) { return r.text != "|"; }), c.items);

        for (const auto& row : rows)
            if (row.text == "1/8d")
            {
                // A plain 1/8 is 8 cycles per bar. The dotted note lasts 1.5 times as long, so the
                // rate is 8 / 1.5 = 16/3.
                row.action();
                EXPECT_NEAR (param->value->get_value(), 16.0f / 3.0f, 16.0f / 3.0f * 1.0e-5f) << c.short_list;
            }
    }
}

TEST_F (ServicesFixture, NameMenuHoldsFifteenShortNamesAndTheKeepItem)
{
    // Suggestions follow what the name list teaches: every run of four characters within a
    // word of a suggestion is one the cleaned list holds (no character drawn at random).
    std::set<juce::String> seen_runs;
    // Slides a window of four characters along each phrase: "glass" adds "glas" and "lass".
    // Phrases shorter than four add nothing.
    for (const auto& phrase : normalise_name_corpus (preset_name_corpus()))
        for (int i = 0; i + 4 <= phrase.length(); ++i)
            seen_runs.insert (phrase.substring (i, i + 4));
    // Checks word by word, so a run across a blank is not demanded, and words under four
    // characters pass unchecked. The limit of 25 characters applies to names of more than one
    // word.
    auto expect_learned = [&seen_runs] (const juce::String& name) {
        for (const auto& word : juce::StringArray::fromTokens (name, " ", ""))
            for (int k = 0; k + 4 <= word.length(); ++k)
                EXPECT_EQ (seen_runs.count (word.substring (k, k + 4)), 1u) << name;
        if (name.containsChar (' '))
        {
            EXPECT_LE (name.length(), 25) << name;
        }
    };

    juce::String chosen;
    // Suggestions vary from call to call, so several menus are examined instead of one.
    for (int round = 0; round < 5; ++round)
    {
        const auto rows = list_items (page->make_name_suggestion_menu ([&] (const juce::String& name) { chosen = name; }));
        // Fifteen names, a separator at index 15 and the keep item at 16 make 17 rows.
        ASSERT_EQ (rows.size(), 17u);
        EXPECT_TRUE (rows[15].separator);
        EXPECT_EQ (rows[16].text, "NO, THX, I KEEP THE NAME");

        for (int i = 0; i < 15; ++i)
            expect_learned (rows[(size_t) i].text);
        expect_learned (page->suggest_preset_name());

        // Running an item must hand over exactly the text that the item shows.
        rows[3].action();
        EXPECT_EQ (chosen, rows[3].text);
    }
}

TEST_F (ServicesFixture, OpenFileOpensOnlyDocuments)
{
    juce::Array<juce::File> opened;
    // The opener is static and shared by all tests, so the present one is kept and put back before
    // the checks.
    const auto saved = UixBase::file_opener();
    UixBase::file_opener() = [&] (const juce::File& f) {
        opened.add (f);
        return true;
    };

    const auto manual = user.folder.getChildFile ("manual.txt");
    manual.replaceWithText ("read me");
    const auto marker = user.folder.getChildFile ("marker");
    const auto script = user.folder.getChildFile ("run.sh");
    // When run, the script creates the marker file, so the marker reveals an execution that went
    // round the opener.
    script.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n");
    script.setExecutePermission (true);

    // Five requests, of which one may pass: the text file. A folder, an empty file object, an
    // executable script and a missing file must all be turned away.
    page->open_file (manual, "--anything");
    page->open_file (user.folder, {});
    page->open_file (juce::File(), {});
    page->open_file (script, {});
    page->open_file (user.folder.getChildFile ("missing.txt"), {});

    UixBase::file_opener() = saved;
    EXPECT_EQ (opened, juce::Array<juce::File> { manual });
    EXPECT_FALSE (marker.exists());
}

TEST_F (ServicesFixture, MouseDownForAllSwitchesOnExactlyTheParametersThatWereOff)
{
    const auto two = find_param ([] (PluginParam& p) { return p.def.get_num_choices() == 2; });
    const auto three_a = find_param ([] (PluginParam& p) { return p.def.get_num_choices() == 3; });
    // Excludes the id already found, so that the two parameters with three choices are really
    // different ones.
    const auto three_b = find_param ([&] (PluginParam& p) { return p.def.get_num_choices() == 3 && p.def.id != three_a; });
    ASSERT_TRUE (two.isNotEmpty() && three_a.isNotEmpty() && three_b.isNotEmpty());

    auto* first = new Probe (editor.get());
    auto* second = new Probe (editor.get());
    editor->kit->add_component ("first", first, true);
    editor->kit->add_component ("second", second, true);
    // Both widgets are bound to the whole list, so a press on either one acts on all three
    // parameters.
    page->on_mouse_down_for_all ({ "first", "second" }, { two, three_a, three_b });

    for (auto* clicked : { first, second })
    {
        // The states are set again for each widget, or the second press would find everything
        // switched on by the first.
        page->set_param_normalized (two, 0.0f);
        page->set_param_normalized (three_a, 1.0f);
        page->set_param_normalized (three_b, 0.0f);

        clicked->observer._on_mouse_down.emit();

        EXPECT_EQ (page->get_param_normalized (two), 1.0f);
        // This one was already on at its last choice and has to stay there. Switching it on
        // regardless would have pulled it back to 0.5, where three_b ends up.
        EXPECT_EQ (page->get_param_normalized (three_a), 1.0f);
        EXPECT_EQ (page->get_param_normalized (three_b), 0.5f);
    }

    // After the handlers are cleared the same press must leave the parameter off.
    page->clear_mouse_down_handlers ("first");
    page->set_param_normalized (two, 0.0f);
    first->observer._on_mouse_down.emit();
    EXPECT_EQ (page->get_param_normalized (two), 0.0f);
}

// ------------------------------------------------------------------------------------------------
// The services on labels, toggles, sliders, the message and tooltip lines, settings and state

#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"

TEST_F (ServicesFixture, LabelServicesSetReadColourAndFilterTheText)
{
    auto* label = new TextLabel (editor.get(), "");
    editor->kit->add_component ("lbl", label, true);

    page->set_label_text ("lbl", "hello");
    EXPECT_EQ (page->get_label_text ("lbl"), "hello");

    // Compares the colour as a 32-bit ARGB value. An unknown name does not keep the earlier colour
    // but turns the text red, which makes the mistake visible on screen.
    page->set_label_text_colour ("lbl", "blue_clr");
    EXPECT_EQ (label->text_clr.get(), 0xff0000ffu);
    page->set_label_text_colour ("lbl", "no_such_colour_x1");
    EXPECT_EQ (label->text_clr.get(), 0xffff0000u) << "a missing name shows red";

    label->set_editable (true);
    page->set_label_allowed_chars ("lbl", "0123456789");
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    // The box is emptied first, so the result can come only from the insertion, which passes
    // through the filter: "a1b2c3" loses its letters and leaves "123".
    label->getCurrentTextEditor()->setText ("", false);
    label->getCurrentTextEditor()->insertTextAtCaret ("a1b2c3");
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), "123");
    label->hideEditor (true);

    juce::String entered;
    page->on_text_entered ("lbl", [&] (const juce::String& t) { entered = t; });
    // The signal is sent by hand, so the binding is tested apart from the text editor's own
    // handling of keys.
    label->_on_new_text_entered.emit ("typed");
    EXPECT_EQ (entered, "typed");

    page->set_label_not_editable ("lbl");
    // All three ways into editing have to be closed: single click, double click and keyboard
    // focus.
    EXPECT_FALSE (label->isEditableOnSingleClick());
    EXPECT_FALSE (label->isEditableOnDoubleClick());
    EXPECT_FALSE (label->getWantsKeyboardFocus());

    EXPECT_EQ (page->get_label_text ("no_label_x1"), "");
    EXPECT_TRUE (messages().contains ("ASSERT FAILED at UixBase :638 no_label_x1 " + juce::String::repeatedString ("#", 52)));
}

TEST_F (ServicesFixture, ToggleServicesFollowTheStateAndChangeTheOffColourOnlyForANewName)
{
    auto* button = new TextToggleButton (editor.get());
    editor->kit->add_component ("tgl", button, true);

    std::vector<bool> states;
    page->on_toggle_state ("tgl", page, [&] (bool on) { states.push_back (on); });
    // Synchronous notification makes the handler run inside the call, so both states are recorded
    // before they are compared.
    button->setToggleState (true, juce::sendNotificationSync);
    button->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (states, (std::vector<bool> { true, false }));

    page->set_toggle_off_colour ("tgl", "green");
    EXPECT_EQ (button->off_clr.get(), 0xff00c000u);

    // The same name again keeps the colour it resolved, even when the table has changed since.
    const juce::String text ("green = 0xff123456\n");
    // The stream gets the length in bytes, not in characters, and keeps its own copy of the text.
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
    // The generation is read after the table has changed. If it is still the same after the second
    // call, the name was not resolved again.
    const auto generation = button->off_clr.generation;
    page->set_toggle_off_colour ("tgl", "green");
    EXPECT_EQ (button->off_clr.generation, generation);
}

TEST_F (ServicesFixture, TheMessageAndTooltipLinesAreReachedByTheirServices)
{
    // An editor as the instrument opens it: it reaches the processor's message line.
    editor = std::make_unique<PluginUi> (*processor, juce::File());
    // The earlier page went away with the editor that was just replaced, so the member must point
    // to a new one before it is used.
    page = new TheUixBase (*editor);
    editor->uix_set->add (page);

    auto* line = new UserMessageWidget (editor.get());
    editor->kit->add_component ("msg", line, true);
    // Connects the widget to the message line; the error shown next must then appear both in the
    // widget and in the log.
    page->link_user_message_widget ("msg");
    page->show_error ("bad thing");
    EXPECT_EQ (line->text, "bad thing");
    EXPECT_TRUE (messages().joinIntoString ("\n").contains ("bad thing"));

    page->refresh_tooltip();
    EXPECT_TRUE (messages().joinIntoString ("\n").contains ("uikit tooltips failed")) << "no tooltip line yet";

    auto* tips = new ToolTipWidget (editor.get(), nullptr);
    // The id has to be exactly "tooltips", the one that the failed look-up above reported.
    editor->kit->add_component ("tooltips", tips, true);
    page->refresh_tooltip();
    // The service just asks for the text to be read again; the flag shows that the request has
    // arrived.
    EXPECT_TRUE (tips->reread_requested);
}

TEST_F (ServicesFixture, RateAndTempoLabelsChangeOnlyWhenTheirValueDoes)
{
    // A rate in cycles per bar, as the sequencer and modulators keep it.
    const auto rate = find_param (
        [] (PluginParam& p) { return ! p.def.is_choice() && p.def.min <= 0.25f && p.def.max >= 16.0f; });
    ASSERT_TRUE (rate.isNotEmpty());

    auto* slider = new LabeledSlider (editor.get(), false);
    editor->kit->add_component ("rate_slider", slider, true);
    // Gives the slider its parameter. The rate label below is addressed through the slider's id,
    // so this link has to come first.
    page->link_syncable ("rate_slider", rate);
    ASSERT_EQ (slider->param, page->get_param (rate));
    EXPECT_EQ (page->get_slider_param ("rate_slider"), slider->param);

    auto* label = new TextLabel (editor.get(), "");
    editor->kit->add_component ("rate_label", label, true);

    // Remembers the value last shown, and the caller keeps it between calls. It starts at a value
    // other than the 4 set next, so that the first update writes the label.
    float cache = -1.0f;
    page->set_param_value (rate, 4.0f);
    page->update_sync_rate_label ("rate_slider", "rate_label", cache);
    EXPECT_EQ (label->text, "1/4");
    // A foreign text serves as a marker: an update that wrote the label although the rate is
    // unchanged would replace it with "1/4".
    label->set_text ("kept");
    page->update_sync_rate_label ("rate_slider", "rate_label", cache);
    EXPECT_EQ (label->text, "kept") << "the value did not change";
    // 4.2 cycles per bar is slightly more than the 4 of a quarter, so each cycle is a little
    // shorter, and the label marks this with a minus after the nearest division.
    page->set_param_value (rate, 4.2f);
    page->update_sync_rate_label ("rate_slider", "rate_label", cache);
    EXPECT_EQ (label->text, "1/4 -");

    // The tempo: the host's while synced (the tempo parameter is ignored), else the parameter's.
    auto* bpm = new TextLabel (editor.get(), "");
    editor->kit->add_component ("bpm_label", bpm, true);
    // The tempo label has a cache of its own, since one shared with the rate label would mix up
    // two unrelated values.
    float bpm_cache = -1.0f;
    page->set_param_normalized ("seq_sync_bpm", 1.0f);
    page->set_param_value ("seq_bpm", 90.0f);
    page->update_bpm_label ("seq_sync_bpm", "seq_bpm", "bpm_label", bpm_cache);
    EXPECT_EQ (bpm->text, juce::String (juce::roundToInt (page->model->get_host_bpm())));
    page->set_param_normalized ("seq_sync_bpm", 0.0f);
    // Turning the sync off changes the tempo in effect from the host's to the 90 set earlier,
    // without a new write to seq_bpm.
    page->update_bpm_label ("seq_sync_bpm", "seq_bpm", "bpm_label", bpm_cache);
    EXPECT_EQ (bpm->text, "90");
}

TEST_F (ServicesFixture, ValueAndRateMenusOfASliderSetItsParameterInOneUndoStep)
{
    juce::PopupMenu shown;
    int shows = 0;
    // Counts the menus besides keeping the last one, because parts of this test must show that
    // none was opened.
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) {
        shown = menu;
        ++shows;
    };

    const auto rate = find_param (
        [] (PluginParam& p) { return ! p.def.is_choice() && p.def.min <= 0.25f && p.def.max >= 16.0f; });
    auto* slider = new LabeledSlider (editor.get(), false);
    editor->kit->add_component ("rate_slider", slider, true);
    page->link_syncable ("rate_slider", rate);

    // Two texts but a single value: binding them would leave "two" without anything to set, so the
    // press below opens nothing.
    page->bind_value_menu ("rate_slider", slider, { "one", "two" }, { 1.0f });
    slider->observer._on_right_mouse_down.emit();
    EXPECT_EQ (shows, 0) << "lists of different lengths bind nothing";

    page->bind_value_menu ("rate_slider", slider, { "one", "two" }, { 1.0f, 2.0f });
    slider->observer._on_right_mouse_down.emit();
    ASSERT_EQ (shows, 1);
    // Copied out of the menu so that it can be run after the history has been cleared.
    std::function<void()> two;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        if (it.getItem().text == "two")
            two = it.getItem().action;
    ASSERT_TRUE (two != nullptr);

    auto& undo = page->model->get_undo_manager();
    // Empties the pending values into the tree before clearing, so the undo step found later comes
    // from the menu's action alone.
    page->model->get_state_tree();
    undo.clearUndoHistory();
    two();
    EXPECT_NEAR (page->get_param_value (rate), 2.0f, 1.0e-5f);
    page->model->get_state_tree();
    // The description names the parameter by its short name, which shows that the service found it
    // through the slider.
    EXPECT_EQ (undo.getUndoDescription(), "Set value for param " + page->get_param (rate)->def.short_name);

    // An unknown slider id leaves the count at 1 and a line in the log; the known id that follows
    // then raises it to 2.
    page->show_sync_rate_menu ({}, "no_slider_x1", "Set rate", false);
    EXPECT_EQ (shows, 1);
    EXPECT_TRUE (messages().contains ("ASSERT FAILED at UixBase :793 no_slider_x1 " + juce::String::repeatedString ("#", 52)));
    page->show_sync_rate_menu ({}, "rate_slider", "Set rate", false);
    EXPECT_EQ (shows, 2);
}

TEST_F (ServicesFixture, SettingsPatchNameAndInstanceFlags)
{
    editor = std::make_unique<PluginUi> (*processor, juce::File());
    // Replacing the editor destroyed the page made by the fixture, so a new one is added before
    // any service is called.
    page = new TheUixBase (*editor);
    editor->uix_set->add (page);
    ASSERT_NE (editor->get_settings(), nullptr);

    EXPECT_TRUE (page->are_tooltips_shown());
    page->set_tooltips_shown (false);
    EXPECT_FALSE (page->are_tooltips_shown());
    // False means that no change is waiting: the setter has already written the file and does not
    // leave that to the shutdown.
    EXPECT_FALSE (editor->get_settings()->needsToBeSaved()) << "written and saved";

    page->set_patch_name ("Glass Harp");
    EXPECT_EQ (page->get_patch_name(), "Glass Harp");

    EXPECT_FALSE (page->get_instance_value ("panel_open"));
    page->set_instance_value ("panel_open", true);
    // A second page on the same editor, never added to the set, so it is a plain local. It can
    // know the value only from something that both pages share.
    TheUixBase rebuilt (*editor);
    EXPECT_TRUE (rebuilt.get_instance_value ("panel_open")) << "kept on the model for a page built again";
}

TEST_F (ServicesFixture, ModifierTestsReadTheHeldButtonsAndKeys)
{
    // The modifier state is global in JUCE, so it is kept here and restored at the end for the
    // tests that follow.
    const auto saved = juce::ModifierKeys::currentModifiers;
    struct Case
    {
        int flags;
        bool right;
        bool modifier;
    };
    // Shift, control and alt each count as a modifier, and the left button counts as neither. The
    // combined test must be true whenever one of the other two is.
    const Case cases[] { { 0, false, false },
                         { juce::ModifierKeys::rightButtonModifier, true, false },
                         { juce::ModifierKeys::shiftModifier, false, true },
                         { juce::ModifierKeys::ctrlModifier, false, true },
                         { juce::ModifierKeys::altModifier, false, true },
                         { juce::ModifierKeys::leftButtonModifier, false, false } };
    for (const auto& c : cases)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.flags);
        EXPECT_EQ (UixBase::is_right_button_down(), c.right) << c.flags;
        EXPECT_EQ (UixBase::is_modifier_key_down(), c.modifier) << c.flags;
        EXPECT_EQ (UixBase::is_right_click_or_modifier(), c.right || c.modifier) << c.flags;
    }
    juce::ModifierKeys::currentModifiers = saved;
}

//==============================================================================
namespace
{

/** A page's section operations on the "SEQ" section of a whole instance, with its user
    sub-presets in a temporary folder. */
struct SectionOperations : ServicesFixture
{
    // Keeps a copy of each menu shown in a member, where choose() looks for its items.
    SectionOperations()
    {
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };
        // Keeps parameters of the section that are neither choices nor stepped, so that values
        // like 0.25 read back as written instead of snapping to a neighbour.
        for (const auto& id : page->model->get_param_registry().get_param_ids_in_group ("SEQ"))
            if (auto p = page->get_param (id); p != nullptr && ! p->def.is_choice() && p->def.interval == 0.0f)
                continuous.add (id);
    }

    ~SectionOperations() override
    {
        // The static hooks for input and for opening files are put back here; the base fixture
        // does the same for the menu hook.
        UixBase::input_seam() = {};
        UixBase::file_opener() = saved_opener;
    }

    // The id must belong to an existing parameter, as the result of the look-up is used without a
    // check.
    float value01 (const juce::String& id) { return page->get_param (id)->get_value01(); }

    /** Runs the shown menu's item with the text; false when there is none. */
    bool choose (const juce::String& text)
    {
        // The second argument makes the iterator enter submenus, where saved entries may sit.
        // Items without an action are passed over, and the first match ends the search.
        for (juce::PopupMenu::MenuItemIterator it (shown, true); it.next();)
            if (it.getItem().text == text && it.getItem().action)
            {
                it.getItem().action();
                return true;
            }
        return false;
    }

    /** Saves the section with two of its parameters at 0.25 under the name, then moves both to
        0.75. */
    void save_and_move (const juce::String& name)
    {
        // The gap between the saved 0.25 and the live 0.75 is what later tells a loaded value from
        // a kept one.
        ASSERT_GE (continuous.size(), 2);
        page->set_param_normalized (continuous[0], 0.25f);
        page->set_param_normalized (continuous[1], 0.25f);
        ASSERT_TRUE (page->sections->save_sub_preset ("SEQ", name, {}));
        page->set_param_normalized (continuous[0], 0.75f);
        page->set_param_normalized (continuous[1], 0.75f);
        // Leaves an empty undo history with nothing pending, so a test can attribute the next step
        // to its own action.
        page->model->get_state_tree();
        page->model->get_undo_manager().clearUndoHistory();
    }

    juce::PopupMenu shown;
    juce::StringArray continuous;
    // Copied when the fixture is constructed, before a test body can replace the opener.
    std::function<bool (const juce::File&)> saved_opener = UixBase::file_opener();
};

} // namespace

TEST_F (SectionOperations, KeptIdsKeepTheirLiveValuesThroughApplyAndReset)
{
    save_and_move ("MINE");
    // The four blocks below follow on from each other: each starts from the values that the one
    // before left behind.
    const auto id = continuous[0], kept = continuous[1];

    {
        SCOPED_TRACE ("the menu keeping an id: apply");
        // The ids to keep are passed with the menu and hold for the entries chosen from it,
        // loading and resetting alike.
        page->show_section_menu_keeping ("SEQ", nullptr, { kept });
        ASSERT_TRUE (choose ("MINE"));
        EXPECT_NEAR (value01 (id), 0.25f, 1e-4f);
        EXPECT_NEAR (value01 (kept), 0.75f, 1e-4f) << "the kept id keeps its live value";
    }
    {
        SCOPED_TRACE ("the same menu: reset");
        page->show_section_menu_keeping ("SEQ", nullptr, { kept });
        ASSERT_TRUE (choose ("RESET TO DEFAULTS"));
        EXPECT_NEAR (value01 (id), page->get_param (id)->value->get_default_value01(), 1e-4f);
        EXPECT_NEAR (value01 (kept), 0.75f, 1e-4f);
    }
    {
        SCOPED_TRACE ("the plain menu applies the whole sub-preset");
        // Without kept ids the second parameter now moves as well, from the 0.75 it had held
        // through both earlier blocks to the saved 0.25.
        page->show_section_menu ("SEQ", nullptr);
        ASSERT_TRUE (choose ("MINE"));
        EXPECT_NEAR (value01 (id), 0.25f, 1e-4f);
        EXPECT_NEAR (value01 (kept), 0.25f, 1e-4f);
    }
    {
        SCOPED_TRACE ("no page switches anything on");
        // The switch is turned off first, so a load that turned it on would be noticed.
        page->set_param_normalized ("seq_on", 0.0f);
        page->show_section_menu ("SEQ", nullptr);
        ASSERT_TRUE (choose ("MINE"));
        EXPECT_EQ (value01 ("seq_on"), 0.0f);
    }
}

TEST_F (SectionOperations, ThePagesKeepListHoldsAnIdOnceAndCoversEveryStepAsOneUndoStep)
{
    save_and_move ("ONLY");
    const auto id = continuous[0], kept = continuous[1];
    page->add_section_keep_ids ({ kept });
    // Adding an id again, even twice in one call, must not lengthen the list.
    page->add_section_keep_ids ({ kept, kept });
    EXPECT_EQ (page->section_keep_ids, juce::StringArray (kept));

    auto& undo = page->model->get_undo_manager();
    // The folder holds the one sub-preset saved above, so next, previous and random are all
    // expected to arrive at it and can share the same checks.
    const std::function<void()> steps[] {
        [&] { page->sections->load_next_sub_preset ("SEQ", {}); },
        [&] { page->sections->load_prev_sub_preset ("SEQ", {}); },
        [&] { page->sections->load_random_sub_preset ("SEQ", {}); },
    };
    for (const auto& step : steps)
    {
        // Puts the parameter back to 0.75 and clears the history, so each way of loading starts
        // from the same state.
        page->set_param_normalized (id, 0.75f);
        page->model->get_state_tree();
        undo.clearUndoHistory();

        step();
        EXPECT_NEAR (value01 (id), 0.25f, 1e-4f);
        EXPECT_NEAR (value01 (kept), 0.75f, 1e-4f) << "kept by the page's list";

        EXPECT_TRUE (undo.undo());
        // Read after the undo so that tree and parameters agree before the value is checked.
        page->model->get_state_tree();
        EXPECT_NEAR (value01 (id), 0.75f, 1e-4f) << "one undo step takes the whole load back";
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST_F (SectionOperations, RandomiseAmountsFollowTheHeldKeysAndButtons)
{
    using M = juce::ModifierKeys;
    struct Case
    {
        int flags;
        float amount;
    };
    // Shift, control or alt give the gentle 0.1 and win over the right button. The right button by
    // itself gives 0.7, and anything else, the left button included, 0.3.
    const Case cases[] { { 0, 0.3f },
                         { M::rightButtonModifier, 0.7f },
                         { M::rightButtonModifier | M::shiftModifier, 0.1f },
                         { M::ctrlModifier, 0.1f },
                         { M::altModifier, 0.1f },
                         { M::leftButtonModifier, 0.3f } };
    for (const auto& c : cases)
    {
        // The lambda refers to the current case, which is still alive when the amount is read on
        // the next line.
        UixBase::input_seam().modifiers = [&] { return M (c.flags); };
        EXPECT_EQ (TheUixBase::randomize_amount(), c.amount) << c.flags;
    }
}

TEST_F (SectionOperations, RandomiseChangesAFifthOfTheParametersByTheAmountAndNeverTheExcluded)
{
    // Two are excluded, so at least two more are needed for the share of changed parameters to
    // mean anything.
    ASSERT_GE (continuous.size(), 4);
    const juce::StringArray excluded { continuous[0], continuous[1] };

    // Randomises 200 times from a fixed seed and reports through its references the largest step,
    // the number of changes and the number of moves among the excluded. Each call resets all
    // three.
    const auto run = [&] (int flags, float& largest_step, int& changed, int& excluded_moved, int64_t seed) {
        UixBase::input_seam().modifiers = [flags] { return juce::ModifierKeys (flags); };
        UixBase::page_random().setSeed (seed);
        largest_step = 0.0f;
        changed = excluded_moved = 0;
        for (int round = 0; round < 200; ++round)
        {
            // Each round starts from the middle, which leaves room of 0.5 both ways and makes the
            // distance from 0.5 the size of the step.
            for (const auto& id : continuous)
                page->set_param_normalized (id, 0.5f);
            page->randomize_section ("SEQ", excluded);
            for (const auto& id : continuous)
            {
                const float step = std::abs (value01 (id) - 0.5f);
                if (excluded.contains (id))
                    excluded_moved += step > 0.0f ? 1 : 0;
                else
                {
                    changed += step > 0.0f ? 1 : 0;
                    largest_step = std::max (largest_step, step);
                }
            }
        }
    };

    // The number of chances for a change: with 10 continuous parameters, 200 * (10 - 2) = 1600.
    // About a fifth of them should move.
    const int draws = 200 * (continuous.size() - excluded.size());
    float largest = 0.0f;
    int changed = 0, moved = 0;

    // Shift together with the right button must behave like shift alone, so no step may exceed 0.1
    // apart from a small rounding allowance.
    run (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::rightButtonModifier, largest, changed, moved, 7);
    EXPECT_LE (largest, 0.1f + 1e-4f) << "the keys win over the button";
    EXPECT_EQ (moved, 0);
    EXPECT_NEAR ((double) changed / draws, 0.2, 0.05);

    run (0, largest, changed, moved, 7);
    EXPECT_LE (largest, 0.3f + 1e-4f);
    // The lower bound excludes an amount that is too small: at 0.1 no step could come this far.
    EXPECT_GT (largest, 0.2f);
    EXPECT_EQ (moved, 0);

    run (juce::ModifierKeys::rightButtonModifier, largest, changed, moved, 7);
    // A step above 0.3 is impossible with the normal amount, so one such step proves the stronger
    // setting.
    EXPECT_GT (largest, 0.3f) << "the right button's strong change";

    {
        SCOPED_TRACE ("the same seed draws the same values");
        int first = 0, second = 0;
        float a = 0.0f, b = 0.0f;
        // Seeding again before each run must repeat it exactly, so counts and steps are compared
        // without a tolerance.
        run (0, a, first, moved, 11);
        run (0, b, second, moved, 11);
        EXPECT_EQ (first, second);
        EXPECT_EQ (a, b);
    }
}

TEST_F (SectionOperations, RevealShowsTheUserFolderThroughTheOpenerAndHeldButtonsGoThroughTheSeam)
{
    juce::Array<juce::File> opened;
    // Records the folder instead of opening a window on it; the fixture's destructor puts the
    // former opener back.
    UixBase::file_opener() = [&] (const juce::File& f) {
        opened.add (f);
        return true;
    };
    page->show_section_menu ("SEQ", nullptr);
    ASSERT_TRUE (choose ("REVEAL DIR"));
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], page->sections->get_user_section_folder ("SEQ"));
    // The folder must lie inside the test's temporary directory, which shows that the user data
    // variable was followed.
    EXPECT_TRUE (opened[0].isAChildOf (user.folder));

    juce::TextButton button;
    EXPECT_FALSE (UixBase::is_held_down (button));
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (UixBase::is_held_down (button)) << "without the seam a button's own state";
    // The button is still pressed at this point, so the false that follows can come only from the
    // hook, which takes priority over the button's own state.
    UixBase::input_seam().is_held = [] (const juce::Component&) { return false; };
    EXPECT_FALSE (UixBase::is_held_down (button));
}
