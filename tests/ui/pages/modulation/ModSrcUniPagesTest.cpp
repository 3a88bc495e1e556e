/*
 * Drives a universal source's page switcher and its six pages against a real processor and editor.
 * A test takes a switcher from widget(), reaches a page through page_of() or get_page_kit(), then
 * writes parameters, emits the observers a mouse would trigger or calls a timer tick itself.
 * Results are read back from the widgets, the state tree, the undo history or the log. Calling the
 * ticks by hand lets a test separate what happens inside a write from what waits for the next
 * tick. The switchers refer to the fixture's editor, so they have to be gone before it is.
 */
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "model/SubPresetSaveMenu.h"
#include "model/TheModel.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/modulation/ModSrcFunWidget.h"
#include "ui/pages/modulation/ModSrcMainAdsrWidget.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/pages/modulation/ModSrcRandom2Widget.h"
#include "ui/pages/modulation/ModSrcUniKbdWidget.h"
#include "ui/pages/modulation/ModSrcUniMidiWidget.h"
#include "ui/pages/modulation/ModSrcUniWidget.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/modulation/AnalogADSRWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

#include <atomic>
#include <thread>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::ScopedEnvironment;
using test::TempFolder;

/** An instance of the instrument with its own data folder and its editor, as a host makes them;
    the editor paints in software so that snapshots show what the window shows. */
struct UniPages : ::testing::Test
{
    // The setting is written before createEditor() because the editor is made on the very next
    // line. The model comes last since it is taken from the editor, which must therefore really be
    // a TheUi.
    UniPages()
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (dynamic_cast<TheUi*> (processor.createEditor()));
        model = get_the_model (*editor);
    }

    // Tests put lambdas into the global menu hook that capture locals of the test body by
    // reference. Those locals are already gone when this destructor runs, so the hook is cleared
    // first. The switchers go next because they were built on *editor.
    ~UniPages() override
    {
        UixBase::menu_display_seam() = nullptr;
        widgets.clear();
        editor.reset();
    }

    // Searches the strip again on every call and gives an invalid tree when there is no such
    // child. After a state load this returns the new tree, while a switcher built earlier still
    // holds the old one.
    juce::ValueTree uni_tree (int n)
    {
        return model->mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_" + juce::String (n));
    }

    // Builds another switcher on every call, even for a number asked for before. The vector owns
    // them through unique_ptr, so references returned earlier stay valid when it grows. It also
    // means that widgets[i] is the switcher of the i-th call, not of UNI_i.
    ModSrcUniWidget& widget (int n)
    {
        widgets.push_back (std::make_unique<ModSrcUniWidget> (*editor, uni_tree (n), model->modulation_registry));
        auto& made = *widgets.back();
        made.setSize (700, 300);
        return made;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model->param_registry->get_param (id); }

    template <typename Page>
    Page& page_of (ModSrcUniWidget& w, const juce::String& id)
    {
        // The id must name a component of type Page in the switcher's kit, because the result is
        // dereferenced after the check. ASSERT_NE cannot be used here: it returns without a value
        // and this function returns a reference.
        auto* page = dynamic_cast<Page*> (w.kit->find_component (id));
        EXPECT_NE (page, nullptr) << id;
        return *page;
    }

    static juce::String shown_page (ModSrcUniWidget& w)
    {
        // The answer is the name of the current tab, which equals the page id. The fallback text
        // keeps a missing tab component readable in the failure message instead of dereferencing
        // null.
        auto* tabs = dynamic_cast<TabbedLayout*> (w.kit->find_component ("pages"));
        return tabs != nullptr ? tabs->getTabNames()[tabs->getCurrentTabIndex()] : juce::String ("<no pages>");
    }

    /** A press or drag on a labelled slider shows its value text in its label. */
    static juce::String value_text_of (UiKit& kit, const juce::String& slider_id)
    {
        auto* slider = dynamic_cast<LabeledSlider*> (kit.find_component (slider_id));
        if (slider == nullptr)
            return "<no slider " + slider_id + ">";
        // Only the signal is emitted, with no mouse event and no change of value, so the label
        // shows the text for the parameter's present value.
        slider->observer._on_mouse_drag.emit();
        return slider->label->getText();
    }

    VoskUndoManager& undo() { return model->get_undo_manager(); }

    TempFolder user;
    // Members are constructed in the order they are declared. The variable must therefore stand
    // after the folder it points to and before the processor, which is to find it set. Destruction
    // runs the other way round, so the processor ends while folder and variable still exist.
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<TheUi> editor;
    std::shared_ptr<TheModel> model;
    std::vector<std::unique_ptr<ModSrcUniWidget>> widgets;
};

/** Every menu item's text, with "---" for a separator; sub-menus by their names. */
juce::StringArray item_texts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
    return texts;
}

/** Runs the action of the item with that text, searching sub-menus too; false when none. */
bool choose_in_submenus (const juce::PopupMenu& menu, const juce::String& text)
{
    // The second argument makes the iterator descend into sub-menus. An entry with the right text
    // but no action, such as the title of a sub-menu, does not end the search. The first entry
    // that has both is the one that runs.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

//==============================================================================
// The switcher

TEST_F (UniPages, ThePageShownFollowsTheTypeChoiceInChoiceOrder)
{
    // The page is checked before any write, so the default type is covered as well.
    auto& w = widget (2);
    EXPECT_EQ (shown_page (w), "cfo_page");

    // The choices are visited out of order, with jumps up and down. Type 0 comes last, so showing
    // "cfo_page" again takes a real change and cannot be the state left from construction.
    const std::pair<int, const char*> cases[] = { { 3, "mid_page" }, { 4, "kbd_page" }, { 1, "env_page" },
                                                  { 5, "fun_page" }, { 2, "rnd_page" }, { 0, "cfo_page" } };
    for (const auto& [type, page] : cases)
    {
        // No message is pumped and no tick is called between the write and the check. A write from
        // this thread must therefore switch the page before set_value() returns.
        param ("uni2_type")->set_value ((float) type);
        EXPECT_EQ (shown_page (w), page) << type;
    }
}

TEST_F (UniPages, AutomationFromAnotherThreadShowsItsPageAtTheNextEditorTick)
{
    auto& w = widget (2);
    auto type = param ("uni2_type");

    // The thread is joined before the tick, so the write is complete when the editor looks at it
    // and the result does not depend on timing.
    std::thread host ([type] { type->set_value (5.0f); });
    host.join();

    editor->on_ui_timer();
    EXPECT_EQ (shown_page (w), "fun_page");
}

TEST_F (UniPages, AWidgetBuiltForATypeAlreadyChosenShowsThatPage)
{
    // The type is written before the switcher exists. Writing it afterwards would test the
    // reaction to a change instead of the first layout.
    param ("uni4_type")->set_value (3.0f);
    EXPECT_EQ (shown_page (widget (4)), "mid_page");
}

TEST_F (UniPages, SyncIdsBindTheSourcesOwnParameters)
{
    struct Case
    {
        int source;
        const char* page;
        const char* widget;
        const char* param;
    };
    // The rows mix two ways of numbering: the envelope uses two digits, as in "z01_ADSR_03_A", the
    // others one digit, as in "fun2_RISE". The random page's rate and bipolar switch bind to
    // parameters with the "cfo" prefix, not "rnd".
    const Case cases[] = {
        { 1, "env_page", "slider_A", "z01_ADSR_01_A" },
        { 3, "env_page", "slider_A", "z01_ADSR_03_A" },
        { 3, "env_page", "sync", "z01_ADSR_03_slow_adr" },
        { 2, "fun_page", "input", "fun2_INPUT" },
        { 2, "fun_page", "rise", "fun2_RISE" },
        { 2, "fun_page", "fall", "fun2_FALL" },
        { 4, "mid_page", "rise", "midi4_RISE" },
        { 5, "rnd_page", "rate", "cfo5_RATE" },
        { 5, "rnd_page", "bipolar", "cfo5_BIPOLAR" },
    };

    for (const auto& c : cases)
    {
        auto& w = widget (c.source);
        auto* kit = w.get_page_kit (c.page);
        // These three are assertions because every pointer is dereferenced by a following line;
        // the last comparison only makes sense on a bound parameter.
        ASSERT_NE (kit, nullptr) << c.page;
        auto* syncable = dynamic_cast<Syncable*> (kit->find_component (c.widget));
        ASSERT_NE (syncable, nullptr) << c.page << " " << c.widget;
        ASSERT_NE (syncable->get_synced_param(), nullptr) << c.page << " " << c.widget;
        EXPECT_EQ (syncable->get_synced_param()->def.id, juce::String (c.param)) << c.page << " " << c.widget;
    }
}

TEST_F (UniPages, TheAmountDialOfSlotOneBindsThePlainIndex)
{
    // Only "uni1_amt" is registered: the two-digit form is tried first and falls back.
    ASSERT_EQ (param ("uni01_amt"), nullptr);
    // The dial is looked for on the function page, in the kit that get_page_kit() returns for it.
    auto& w = widget (1);
    auto* kit = w.get_page_kit ("fun_page");
    ASSERT_NE (kit, nullptr);

    bool found = false;
    // The dial is found by its sync_id, which keeps the "$" placeholder after binding. The bound
    // parameter is then compared by pointer with the registry's own object, which is stricter than
    // comparing ids.
    for (UiKit::ComponentMap::Iterator it (kit->components); it.next();)
    {
        auto* s = dynamic_cast<Syncable*> (it.getValue());
        if (s == nullptr || s->sync_id != "uni$_amt")
            continue;
        found = true;
        ASSERT_NE (s->get_synced_param(), nullptr);
        EXPECT_EQ (s->get_synced_param(), param ("uni1_amt"));
    }
    // Without this the loop would pass silently if no component carried that sync_id.
    EXPECT_TRUE (found);
}

TEST_F (UniPages, NoSyncableOfAnySwitchersKitsIsLeftUnbound)
{
    // Sweeps all five switchers and every page id. A page without a kit is passed over, and so is
    // a component with an empty sync_id, since it asks for no parameter.
    for (int n = 1; n <= 5; ++n)
    {
        auto& w = widget (n);
        for (const auto& page : ModSrcUniWidget::page_ids())
            if (auto* kit = w.get_page_kit (page))
                for (UiKit::ComponentMap::Iterator it (kit->components); it.next();)
                {
                    auto* s = dynamic_cast<Syncable*> (it.getValue());
                    if (s == nullptr || s->sync_id.isEmpty())
                        continue;
                    EXPECT_NE (s->get_synced_param(), nullptr) << "UNI_" << n << " " << page << " " << it.getKey();
                }
    }
}

TEST_F (UniPages, ATreeWithoutALiveUniversalSourceStillBuildsItsPagesAndLogsOnce)
{
    // The capture has to start before the switcher is built, because the message it counts is
    // logged during construction.
    LogCapture log;
    juce::ValueTree orphan (ids::UNI);
    // The object_id matches no source, while MOD_SRC_INDEX stays within the numbers that the real
    // switchers use. Only the live source is missing, and the pages can still be built.
    orphan.setProperty (ids::object_id, "UNI_9", nullptr).setProperty (ids::MOD_SRC_INDEX, 2, nullptr);

    // Made directly and not through widget(), which would take its tree from the strip. As a local
    // it is destroyed before the fixture's editor.
    ModSrcUniWidget w (*editor, orphan, model->modulation_registry);
    EXPECT_EQ (w.source, nullptr);
    EXPECT_EQ (log.count_containing ("no universal source for UNI_9"), 1);

    auto& random = page_of<ModSrcRandom2Widget> (w, "rnd_page");
    // Two ticks show that the page's timer copes with a null source: the led stays dark and the
    // message count stays at one, so nothing is logged per tick.
    random.page->on_timer();
    random.page->on_timer();
    EXPECT_TRUE (as_layoutable (random.kit->find_component ("led"))->greyed_out);
    EXPECT_EQ (log.count_containing ("no universal source"), 1);
}

//==============================================================================
// The keyboard curve over the editor's keyboard

TEST_F (UniPages, FiveSwitchersShareTheKeyboardOverlayWhichShowsOnlyWhileACurveIsHeld)
{
    auto* overlay = dynamic_cast<LinearCurveWidget*> (editor->kit->find_component ("mpe_display_curve"));
    ASSERT_NE (overlay, nullptr);

    for (int n = 1; n <= 5; ++n)
    {
        // Made visible again before each build, so the check proves that this very switcher hid it
        // and not an earlier one.
        overlay->setVisible (true);
        widget (n);
        EXPECT_FALSE (overlay->isVisible()) << "linking UNI_" << n << " hides it";
    }

    for (int n = 1; n <= 5; ++n)
    {
        // The loop above built the switchers 1 to 5 in order and nothing else was added, so
        // switcher n sits at index n - 1.
        auto* curve = page_of<ModSrcUniKbdWidget> (*widgets[(size_t) n - 1], "kbd_page").curve;
        ASSERT_NE (curve, nullptr);

        curve->observer._on_mouse_down.emit();
        EXPECT_TRUE (overlay->isVisible());
        EXPECT_EQ (overlay->tree, uni_tree (n)) << n;

        // A drag that changed the curve: the overlay draws the same curve.
        overlay->tree = {};
        // The overlay's tree was emptied just before, so only the drag handler can have put it
        // back. Otherwise the tree set by the press would satisfy the check.
        curve->observer._on_mouse_drag.emit();
        EXPECT_EQ (overlay->tree, uni_tree (n)) << n;
        EXPECT_EQ (overlay->property, ids::UNI_KBD_CURVE);

        // The release must hide the overlay before the next switcher has its turn, since all five
        // use the same one.
        curve->observer._on_mouse_up.emit();
        EXPECT_FALSE (overlay->isVisible());
    }
}

//==============================================================================
// The envelope page

TEST_F (UniPages, EnvelopeTimesReadInTheUnitsTheEnvelopeRunsAt)
{
    // Source 3 gives the two-digit prefix that the parameter ids below are made from.
    auto& env = page_of<ModSrcMainAdsrWidget> (widget (3), "env_page");
    EXPECT_EQ (env.prefix, "z01_ADSR_03");

    struct Case
    {
        const char* slider;
        const char* param;
        float seconds;
        bool slow;
        const char* text;
    };
    // The slow switch multiplies the time by ten: 0.05 reads "50ms" with it off and "0.50s" with
    // it on, and 2.0 reads "20.00s". The same slider is shown in both units, so the factor must be
    // applied before the unit is chosen.
    const Case cases[] = {
        { "slider_A", "z01_ADSR_03_A", 0.05f, false, "50ms" },   { "slider_A", "z01_ADSR_03_A", 0.05f, true, "0.50s" },
        { "slider_R", "z01_ADSR_03_R", 0.1f, false, "100ms" },   { "slider_D", "z01_ADSR_03_D", 0.005f, false, "5.0ms" },
        { "slider_A", "z01_ADSR_03_A", 0.005f, false, "5.0ms" }, { "slider_R", "z01_ADSR_03_R", 2.0f, true, "20.00s" },
    };

    for (const auto& c : cases)
    {
        // Both parameters are written before the text is asked for, because the text depends on
        // the time and on the switch.
        param (c.param)->set_value (c.seconds);
        param ("z01_ADSR_03_slow_adr")->set_value (c.slow ? 1.0f : 0.0f);
        EXPECT_EQ (value_text_of (*env.kit, c.slider), c.text) << c.param << " " << c.seconds << " slow " << c.slow;
    }
}

TEST_F (UniPages, EnvelopeRefreshesReplaceTheTimeTextsInsteadOfAddingThem)
{
    auto& env = page_of<ModSrcMainAdsrWidget> (widget (1), "env_page");
    auto* slider = dynamic_cast<LabeledSlider*> (env.kit->find_component ("slider_A"));
    ASSERT_NE (slider, nullptr);
    // The counts are taken once the page is built, when its own handlers are already subscribed.
    // They are the level that the refreshes must return to.
    const auto drags = slider->observer._on_mouse_drag.subscriptions.size();
    const auto presses = slider->observer._on_left_mouse_down.subscriptions.size();

    for (int i = 0; i < 25; ++i)
    {
        // Both triggers are used in each round, a changed curve and the slow switch. The switch
        // alternates between 0 and 1, so each write differs from the one before. A handler added
        // per refresh would show up as a count grown by dozens.
        env.display->_on_curve_changed.emit();
        param ("z01_ADSR_01_slow_adr")->set_value ((float) (i % 2));
    }

    EXPECT_EQ (slider->observer._on_mouse_drag.subscriptions.size(), drags);
    EXPECT_EQ (slider->observer._on_left_mouse_down.subscriptions.size(), presses);
}

TEST_F (UniPages, AnEnvelopeWithoutASlowParameterKeepsItsTimesAsTheyAre)
{
    juce::ValueTree tree (ids::UNI);
    tree.setProperty (ids::object_id, "UNI_9", nullptr).setProperty (ids::MOD_SRC_INDEX, 9, nullptr);
    // This is the condition the test stands on: with a slow parameter for number 9 in the
    // registry, the checks below would say nothing about a missing one.
    ASSERT_FALSE (model->param_registry->has_param ("z01_ADSR_09_slow_adr"));

    ModSrcMainAdsrWidget env (*editor, tree, model->modulation_registry, model->param_registry);
    // A null slow_param goes with a factor of 1, which leaves a time of 0.05 at 0.05.
    EXPECT_EQ (env.slow_param, nullptr);
    EXPECT_EQ (env.time_factor(), 1.0f);
}

TEST_F (UniPages, TheEnvelopeMenuOffersSavingThenTheUsersAdsrEntries)
{
    std::vector<std::pair<juce::PopupMenu, juce::Component*>> shown;
    // The menu arrives by reference, so a copy is kept that can be examined after the press
    // handler has returned. The target is stored beside it to show which component the menu was
    // opened for.
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component* target, int) {
        shown.emplace_back (menu, target);
    };

    auto& env = page_of<ModSrcMainAdsrWidget> (widget (2), "env_page");
    ASSERT_NE (env.sub_presets, nullptr);
    // Saving an entry first gives the menu something to list after the save item. The file goes
    // into the fixture's own data folder.
    ASSERT_TRUE (env.sub_presets->save_entry (env.sub_presets->user_list, "MINE"));

    for (const auto* id : { "burger", "sp_label" })
    {
        auto* pressed = env.kit->find_component (id);
        ASSERT_NE (as_layoutable (pressed), nullptr) << id;
        as_layoutable (pressed)->observer._on_mouse_down.emit();
        ASSERT_FALSE (shown.empty()) << id;
        EXPECT_EQ (shown.back().second, pressed);

        const auto texts = item_texts (shown.back().first);
        // At least three items are required, so something stands between the save item and the
        // entry. Checking only the first and last text leaves that middle part free.
        ASSERT_GE (texts.size(), 3) << texts.joinIntoString ("|");
        EXPECT_EQ (texts[0], "SAVE SUB-PRESET AS ...");
        EXPECT_EQ (texts[texts.size() - 1], "MINE");
    }
    // Two presses gave two menus, so neither component opened its menu twice.
    EXPECT_EQ (shown.size(), 2u);

    // The entry holds this source's own envelope values, read through the page's dials.
    const auto entries = env.sub_presets->user_list.read_entries ("ADSR");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].ids, ModSrcMainAdsrWidget::sub_preset_control_ids());
}

TEST_F (UniPages, TheEnvelopePageLeavesTheSharedLookAndFeelAsItWas)
{
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    // Read after the fixture has built the editor, so a difference could only come from the
    // envelope page made below.
    const auto before = shared.findColour (juce::ScrollBar::thumbColourId);

    auto& env = page_of<ModSrcMainAdsrWidget> (widget (1), "env_page");

    EXPECT_EQ (shared.findColour (juce::ScrollBar::thumbColourId), before);
    // The page does have its own scroll bar colour, but set on itself: asking the page gives
    // "shade4" while the shared object still gives the old value.
    EXPECT_EQ (env.findColour (juce::ScrollBar::thumbColourId), NamedColour ("shade4").colour());
}

//==============================================================================
// The smoothing texts of the random, MIDI and function pages

TEST (SmoothTimeText, WholeMillisecondsFromTenOnRoundHalvesUp)
{
    // The number of decimals is chosen from the unrounded time: 9.96 is below ten and reads
    // "10.0ms", while 10.0 reads "10ms". The halves 10.5 and 20.5 must give 11 and 21; rounding to
    // the nearest even number would give 10 and 20.
    const std::pair<float, const char*> cases[] = {
        { 0.25f, "0.25ms" }, { 0.5f, "0.50ms" }, { 2.5f, "2.5ms" }, { 5.0f, "5.0ms" }, { 9.96f, "10.0ms" }, { 9.97f, "10.0ms" },
        { 10.0f, "10ms" },   { 10.4f, "10ms" },  { 10.5f, "11ms" }, { 20.4f, "20ms" }, { 20.5f, "21ms" },   { 20.6f, "21ms" },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ (smooth_time_text (ms), text) << ms;
}

TEST_F (UniPages, TheSmoothingDialsOfThreePagesReadAsSmoothingTimes)
{
    struct Case
    {
        const char* page;
        const char* param;
    };
    const Case cases[] = { { "rnd_page", "rnd2_RISE" }, { "mid_page", "midi2_RISE" }, { "fun_page", "fun2_RISE" } };
    auto& w = widget (2);

    for (const auto& c : cases)
    {
        param (c.param)->set_value (20.5f);
        // The expected text is made from the value read back and not from 20.5, so it holds even
        // if the parameter stores a slightly different number.
        const auto plain = param (c.param)->value->get_value();
        EXPECT_EQ (value_text_of (*w.get_page_kit (c.page), "rise"), smooth_time_text (plain)) << c.page;
        // The fall dial was not written, so its number is left open and only the unit is checked.
        EXPECT_TRUE (value_text_of (*w.get_page_kit (c.page), "fall").endsWith ("ms")) << c.page;
    }
}

//==============================================================================
// The random page

TEST_F (UniPages, TheTriggerChoiceGreysTheControlsItDoesNotUse)
{
    auto& random = page_of<ModSrcRandom2Widget> (widget (3), "rnd_page");
    // Looks the component up at every call, so each check reads the present state.
    auto greyed = [&] (const char* id) { return as_layoutable (random.kit->find_component (id))->greyed_out; };

    struct Case
    {
        int trigger;
        const char* text;
        bool clock_greyed;
        bool thresh_greyed;
    };
    // The clock controls are live only for CLOCK and the threshold controls only for THRESH; the
    // three note triggers grey both. Starting with THRESH and then CLOCK makes both groups change
    // in opposite directions.
    const Case cases[] = { { 4, "THRESH", true, false },
                           { 0, "CLOCK", false, true },
                           { 1, "NOTE-ON", true, true },
                           { 2, "NOTE-OFF", true, true },
                           { 3, "LEGATO", true, true } };

    for (const auto& c : cases)
    {
        param ("rnd3_TRIGGER")->set_value ((float) c.trigger);
        // Ties the number to its name, so a reordered choice list fails here with a clear message
        // and not only through the grey states.
        EXPECT_EQ (param ("rnd3_TRIGGER")->def.choices[c.trigger], c.text);
        EXPECT_EQ (greyed ("clock_lo"), c.clock_greyed) << c.text;
        EXPECT_EQ (greyed ("thresh_lo"), c.thresh_greyed) << c.text;
    }
}

TEST_F (UniPages, TheLedLightsForOneTickPerNewValueAndStaysLitWhileValuesKeepComing)
{
    auto& w = widget (1);
    auto& random = page_of<ModSrcRandom2Widget> (w, "rnd_page");
    ASSERT_NE (random.source, nullptr);
    auto* led = as_layoutable (random.kit->find_component ("led"));
    ASSERT_NE (led, nullptr);
    EXPECT_TRUE (led->greyed_out) << "dark once built";

    // The value is drawn on the test's own thread and the tick is called by hand, so exactly one
    // tick follows one new value.
    random.source->draw_value (ModSrcRandom2::global_slot);
    random.page->on_timer();
    EXPECT_FALSE (led->greyed_out) << "lit at the tick after a new value";
    random.page->on_timer();
    EXPECT_TRUE (led->greyed_out) << "dark one tick later";

    // A value every 20 ms: two or three between 50 ms ticks.
    for (int tick = 0; tick < 6; ++tick)
    {
        // Two draws before a tick count as one flash, and the led must not go dark in between: in
        // all six rounds there is something new since the last tick.
        random.source->draw_value (ModSrcRandom2::global_slot);
        random.source->draw_value (ModSrcRandom2::global_slot);
        random.page->on_timer();
        EXPECT_FALSE (led->greyed_out) << tick;
    }
}

TEST_F (UniPages, PressingTheHostTempoTurnsSyncOffAndShowsTheTempoSlider)
{
    auto& random = page_of<ModSrcRandom2Widget> (widget (2), "rnd_page");
    auto* tabs = dynamic_cast<TabbedLayout*> (random.kit->find_component ("bpm_detail_tabs"));
    ASSERT_NE (tabs, nullptr);

    // Sync is switched on and one tick is run, which brings up tab 1 with the host tempo. This is
    // the state the press starts from.
    param ("cfo2_SYNC")->set_value01 (1.0f);
    random.page->on_timer();
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);

    // No tick follows the press, so both the parameter and the tab have to change inside the press
    // handler.
    as_layoutable (random.kit->find_component ("bpm"))->observer._on_mouse_down.emit();
    EXPECT_FALSE (param ("cfo2_SYNC")->get_value01() > 0.5f);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);
}

TEST_F (UniPages, AnAudioLoopDrawsValuesWhileTheLedTicksAndPagesSwitch)
{
    auto& w = widget (1);
    auto& random = page_of<ModSrcRandom2Widget> (w, "rnd_page");
    ASSERT_NE (random.source, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> drawn { 0 };
    // The thread captures its own copy of the source. It never reads the page's member, which
    // belongs to the message thread while pages are being switched.
    auto source = random.source;
    std::thread audio ([&stop, &drawn, source] {
        while (! stop.load())
        {
            source->draw_value (ModSrcRandom2::global_slot);
            drawn.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // This has to run on every way out of the test, because destroying a std::thread that was not
    // joined ends the program.
    const auto stop_audio = [&] {
        stop = true;
        audio.join();
    };
    // The ticks overlap the audio thread's draws: a busy machine may start the thread late. The
    // wait runs no messages, so no timer of the page takes the first draw's flash before the ticks.
    const auto first_draw_by = juce::Time::getMillisecondCounter() + (juce::uint32) (10000 * test::wait_scale);
    while (drawn.load() == 0 && juce::Time::getMillisecondCounter() < first_draw_by)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // FAIL() returns from the test at once, so the thread is stopped and joined before it.
    if (drawn.load() == 0)
    {
        stop_audio();
        FAIL() << "waited " << 10 * test::wait_scale << " s for the audio thread's first draw";
    }

    int lit = 0;
    for (int tick = 0; tick < 60; ++tick)
    {
        // The thread pauses 200 microseconds between draws, so up to about ten draws fit between
        // two ticks. The 60 ticks take the type through all six pages ten times.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        param ("uni1_type")->set_value ((float) (tick % 6));
        random.page->on_timer();
        lit += as_layoutable (random.kit->find_component ("led"))->greyed_out ? 0 : 1;
    }

    stop_audio();
    // How many ticks find a new value depends on the scheduler, so only the lack of any lit tick
    // counts as a failure.
    EXPECT_GT (lit, 0);
}

//==============================================================================
// The MIDI page

TEST_F (UniPages, TheMidiSourceLabelNamesTheKindOrItsController)
{
    auto& midi = page_of<ModSrcUniMidiWidget> (widget (4), "mid_page");
    // A ValueTree is a handle on shared data, so properties set through this copy are what the
    // page reads.
    auto tree = uni_tree (4);
    auto label = [&] { return dynamic_cast<juce::Label*> (midi.kit->find_component ("midi_src"))->getText(); };

    struct Case
    {
        juce::var kind;
        juce::var controller;
        const char* text;
    };
    // The controller number matters only for kind 6: 1 gives "MODWHEEL", while a missing number, 0
    // and 128 give "INVALID CC". Kind 4 ignores the 3 beside it. No kind at all reads as
    // "PRESSURE", and the unknown kinds 8 and -1 leave the label empty.
    const Case cases[] = {
        { {}, {}, "PRESSURE" }, { 1, {}, "VELOCITY" },    { 4, 3, "PITCHBEND" },  { 6, 1, "MODWHEEL" }, { 6, {}, "INVALID CC" },
        { 6, 0, "INVALID CC" }, { 6, 128, "INVALID CC" }, { 7, {}, "PRESSLIDE" }, { 8, 1, "" },         { -1, 1, "" },
    };

    for (const auto& c : cases)
    {
        // Both properties are removed first, so a void in the table means really absent and not
        // left over from the row before.
        tree.removeProperty (ids::MIDI_SRC, nullptr);
        tree.removeProperty (ids::CC_NUM, nullptr);
        if (! c.kind.isVoid())
            tree.setProperty (ids::MIDI_SRC, c.kind, nullptr);
        if (! c.controller.isVoid())
            tree.setProperty (ids::CC_NUM, c.controller, nullptr);
        midi.update_source_label();
        EXPECT_EQ (label(), c.text) << c.kind.toString() << " / " << c.controller.toString();
    }
}

TEST_F (UniPages, ChoosingAMidiSourceIsOneNamedUndoStep)
{
    juce::PopupMenu shown;
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };

    auto& midi = page_of<ModSrcUniMidiWidget> (widget (4), "mid_page");
    auto tree = uni_tree (4);
    auto label = [&] { return dynamic_cast<juce::Label*> (midi.kit->find_component ("midi_src"))->getText(); };

    as_layoutable (midi.kit->find_component ("src_burger"))->observer._on_mouse_down.emit();
    const auto texts = item_texts (shown);
    // "CC" is a single entry at this level; its controllers sit in a sub-menu, which is why the
    // choices below search recursively.
    EXPECT_EQ (texts, juce::StringArray ({ "VELOCITY", "PRESSURE", "MODWHEEL", "---", "CC", "---", "PITCHBEND", "LIFT" }));

    ASSERT_TRUE (choose_in_submenus (shown, "MODWHEEL"));
    // The mod wheel is no kind of its own: it is stored as kind 6 with controller 1.
    EXPECT_EQ ((int) tree[ids::MIDI_SRC], 6);
    EXPECT_EQ ((int) tree[ids::CC_NUM], 1);
    EXPECT_EQ (label(), "MODWHEEL");

    ASSERT_TRUE (choose_in_submenus (shown, "PRESSURE"));
    EXPECT_EQ ((int) tree[ids::MIDI_SRC], 0);
    EXPECT_EQ ((int) tree[ids::CC_NUM], 1) << "a kind without controller keeps CC_NUM";
    EXPECT_EQ (label(), "PRESSURE");

    // The list of names starts with controller 1, so index 73 is the name of controller 74.
    const auto cc74 = midi_cc_names()[73].toUpperCase();
    as_layoutable (midi.kit->find_component ("midi_src"))->observer._on_mouse_down.emit();
    ASSERT_TRUE (choose_in_submenus (shown, cc74));
    EXPECT_EQ ((int) tree[ids::MIDI_SRC], 6);
    EXPECT_EQ ((int) tree[ids::CC_NUM], 74);
    EXPECT_EQ (label(), cc74);
    EXPECT_EQ (undo().getUndoDescription(), "Change midi-source for Midi 4");

    // One undo takes the kind from 6 back to 0 and the controller from 74 back to 1, so both
    // writes belong to the same step.
    ASSERT_TRUE (undo().undo());
    EXPECT_EQ ((int) tree[ids::MIDI_SRC], 0);
    EXPECT_EQ ((int) tree[ids::CC_NUM], 1);
    EXPECT_EQ (label(), "PRESSURE");
}

//==============================================================================
// The function page

/** The share of probes along the curve editor's horizontal and vertical centre lines (each the
    two pixel rows or columns the line is drawn across) whose pixels differ between two pictures. */
float centre_lines_changed (const juce::Image& a, const juce::Image& b)
{
    // Both pictures must have the same size. For 200 by 120 the loops make 28 probes along rows 59
    // and 60 and 16 along columns 99 and 100, 44 in all. The margin of 4 pixels keeps the frame
    // out of the count.
    const int w = a.getWidth(), h = a.getHeight();
    int changed = 0, probes = 0;
    for (int x = 4; x < w - 4; x += 7, ++probes)
        changed += a.getPixelAt (x, h / 2 - 1) != b.getPixelAt (x, h / 2 - 1)
                        || a.getPixelAt (x, h / 2) != b.getPixelAt (x, h / 2)
                     ? 1
                     : 0;
    for (int y = 4; y < h - 4; y += 7, ++probes)
        changed += a.getPixelAt (w / 2 - 1, y) != b.getPixelAt (w / 2 - 1, y)
                        || a.getPixelAt (w / 2, y) != b.getPixelAt (w / 2, y)
                     ? 1
                     : 0;
    return (float) changed / (float) probes;
}

TEST_F (UniPages, BipolarDrawsTheCentreCrossOnTheFunctionCurve)
{
    auto& w = widget (3);
    auto& fun = page_of<ModSrcFunWidget> (w, "fun_page");
    auto* curve = dynamic_cast<LinearCurveWidget*> (fun.kit->find_component ("curve_edit"));
    ASSERT_NE (curve, nullptr);
    curve->setSize (200, 120);
    auto snapshot = [curve] { return curve->createComponentSnapshot (curve->getLocalBounds()); };

    // Written explicitly, so the first picture is without the cross whatever the default is.
    param ("cfo3_BIPOLAR")->set_value01 (0.0f);
    const auto plain = snapshot();

    param ("cfo3_BIPOLAR")->set_value01 (1.0f);
    const auto crossed = snapshot();
    test::keep_artefact (crossed, "uni3_fun_curve_bipolar");
    // With 44 probes this asks for at least 36 changed ones (36 / 44 is about 0.82). A few may
    // stay equal where the curve itself covers a line.
    EXPECT_GT (centre_lines_changed (plain, crossed), 0.8f);

    // The centre itself, away from the default curve's diagonal, takes the cross colour's hue.
    const auto centre = crossed.getPixelAt (curve->getWidth() / 2, curve->getHeight() / 2 - 20);
    EXPECT_NE (centre, plain.getPixelAt (curve->getWidth() / 2, curve->getHeight() / 2 - 20));

    param ("cfo3_BIPOLAR")->set_value01 (0.0f);
    // Exactly zero: switching back must leave nothing of the cross on the probed lines.
    EXPECT_EQ (centre_lines_changed (plain, snapshot()), 0.0f);
}

TEST_F (UniPages, ADragOnTheFunctionCurveIsOneUndoStepKeptInTheHostState)
{
    auto& w = widget (2);
    param ("uni2_type")->set_value (5.0f);
    ASSERT_EQ (shown_page (w), "fun_page");

    auto& fun = page_of<ModSrcFunWidget> (w, "fun_page");
    auto* curve = dynamic_cast<LinearCurveWidget*> (fun.kit->find_component ("curve_edit"));
    ASSERT_NE (curve, nullptr);
    curve->setSize (200, 120);
    auto tree = uni_tree (2);
    const auto before = tree[ids::UNI_FUN_CURVE];
    // Opens a new transaction, so the drag cannot join the step of the type change made above.
    undo().beginNewTransaction();

    // Builds a left-button event on the curve itself. The press position stays at the middle of
    // the 200 by 120 area for the whole gesture, as it does for a real drag.
    auto event = [&] (juce::Point<float> at, int clicks) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, curve, curve,
                                 juce::Time::getCurrentTime(), { 100.0f, 60.0f }, juce::Time::getCurrentTime(), clicks, false);
    };
    const auto undo_before = undo().getUndoDescriptions().size();

    // Four calls make up one gesture. The two drags would show up as two steps if each opened a
    // transaction of its own.
    curve->mouseDown (event ({ 100.0f, 60.0f }, 1));
    curve->mouseDrag (event ({ 110.0f, 30.0f }, 1));
    curve->mouseDrag (event ({ 120.0f, 20.0f }, 1));
    curve->mouseUp (event ({ 120.0f, 20.0f }, 1));

    const auto after = tree[ids::UNI_FUN_CURVE];
    // The rest depends on the curve having really changed: with equal values the round trip and
    // the undo would pass without proving anything.
    ASSERT_FALSE (after.equalsWithSameType (before));
    EXPECT_EQ (undo().getUndoDescriptions().size(), undo_before + 1);

    juce::MemoryBlock host_state;
    // The state is taken before the undo, so the second processor must receive the dragged curve
    // and not the old one.
    processor.getStateInformation (host_state);
    TheProcessor other;
    other.setStateInformation (host_state.getData(), (int) host_state.getSize());
    auto other_model = std::dynamic_pointer_cast<TheModel> (other.get_model());
    ASSERT_NE (other_model, nullptr);
    EXPECT_TRUE (
        other_model->mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_2")[ids::UNI_FUN_CURVE].equalsWithSameType (
            after));

    ASSERT_TRUE (undo().undo());
    EXPECT_TRUE (tree[ids::UNI_FUN_CURVE].equalsWithSameType (before));
}

/** Pure red pixels: the colour of a name the colour table lacks. */
int missing_red (const juce::Image& image)
{
    // Looks at every second pixel of every second row, a quarter of the picture. Only fully
    // opaque, unmixed red counts, so a red blended with its surroundings does not.
    int red = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            red += image.getPixelAt (x, y).getARGB() == 0xffff0000u ? 1 : 0;
    return red;
}

TEST_F (UniPages, TheChosenPageIsWhatTheWindowShows)
{
    auto& w = widget (2);

    for (int type = 0; type < 6; ++type)
    {
        param ("uni2_type")->set_value ((float) type);
        // The page ids are in the order of the type choices, so the type's number is the index of
        // its page.
        const auto& id = ModSrcUniWidget::page_ids()[type];
        const auto image = w.createComponentSnapshot (w.getLocalBounds());
        test::keep_artefact (image, "uni2_" + id);

        // Checks all six pages for every type, so a page left visible under the new one is found
        // too.
        for (const auto& page : ModSrcUniWidget::page_ids())
            EXPECT_EQ (w.kit->find_component (page)->isVisible(), page == id) << id << " shown, " << page;
        EXPECT_GT (w.kit->find_component (id)->getWidth(), 0) << id;

        // The placeholder of the LFO page marks itself in red.
        EXPECT_TRUE (id == "cfo_page" || missing_red (image) == 0) << id;
    }
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

TEST_F (UniPages, AStateLoadShowsThePageItsTypeSelectsAndTheCurveItHolds)
{
    auto& w = widget (2);

    // Another instance's sound: UNI_2 of the MIDI kind with a curve of three points.
    TheProcessor other;
    auto other_model = std::dynamic_pointer_cast<TheModel> (other.get_model());
    ASSERT_NE (other_model, nullptr);
    auto other_uni = other_model->mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_2");
    // Starts from the default curve and replaces only the points, so the other fields keep valid
    // values. The middle point at 0.9 makes the curve differ clearly from a straight line.
    LinearCurveData bent = LinearCurveData::make_default();
    bent.x = { 0.0f, 0.5f, 1.0f };
    bent.y = { 0.0f, 0.9f, 1.0f };
    other_uni.setProperty (ids::UNI_FUN_CURVE, bent.to_var(), nullptr);
    other_model->param_registry->get_param ("uni2_type")->set_value (3.0f);
    juce::MemoryBlock sound;
    other.getStateInformation (sound);

    processor.setStateInformation (sound.getData(), (int) sound.getSize());
    // Messages are pumped and a tick is run before the check, so work that the load left for the
    // message thread has been done by then.
    test::pump_messages (100);
    editor->on_ui_timer();
    EXPECT_EQ (shown_page (w), "mid_page") << "the switcher open during the load follows the type";

    // The load puts new source trees into the strip; the modulation page makes each tab's
    // switcher again for its new tree, which shows the loaded curve.
    ASSERT_FALSE (w.tree == uni_tree (2));
    // ValueTree's == asks whether both handles share the same data, not whether the contents
    // match. The old switcher therefore counts as attached to a replaced tree, and the curve has
    // to be read through a new one.
    auto& again = widget (2);
    EXPECT_EQ (shown_page (again), "mid_page");
    auto* loaded = dynamic_cast<LinearCurveWidget*> (
        page_of<ModSrcFunWidget> (again, "fun_page").kit->find_component ("curve_edit"));
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->read_curve().x.size(), 3u);
}

} // namespace
} // namespace tessaron
