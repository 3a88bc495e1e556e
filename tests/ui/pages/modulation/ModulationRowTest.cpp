/*
 * Tests the modulation page's slots, tabs and labels together with the cable view, in a full
 * processor with its editor open. ModRow's open() builds the editor and finds the model and both
 * pages in it; the tests then work the widgets by observers, mouse events or host parameters.
 * Results are read back from the widgets, the modulation registry, the undo history and the log.
 * Menus do not reach the screen: a global hook stores them in shown, and MenuItems lists one so
 * that an item can be run by its text. Widgets must be looked up again once the editor was closed.
 */
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "model/TheModel.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/modulation/CableViewUix.h"
#include "ui/pages/modulation/ModSrcUniWidget.h"
#include "ui/pages/modulation/ModSysUix.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/modulation/UniTabContent.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/displays/CableView.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/ModSrcValueWidget.h"
#include "ui/widgets/SimpleListBox.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "ui/widgets/TextLabel.h"

#include <atomic>
#include <thread>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::press_event;
using test::ScopedEnvironment;
using test::TempFolder;

// The order of the members matters: the variable is set after the folder exists and before the
// processor is constructed. At the end the processor goes first, while both are still there.
struct RowInstance
{
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

/** The items of a menu as the user sees them: texts, enabled flags and actions, with sub-menus
    counted by their items. */
struct MenuItems
{
    // The four lists run in parallel, so one index means the same item in all of them. Separators
    // are skipped before anything is added, which keeps the lists aligned. The actions are copied
    // and can be called after the menu itself is gone.
    explicit MenuItems (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            texts.add (item.text);
            enabled.add (item.isEnabled);
            actions.push_back (item.action);
            sub_sizes.add (item.subMenu != nullptr ? item.subMenu->getNumItems() : 0);
        }
    }

    // Runs the first item whose text matches exactly, upper and lower case included. It returns
    // void so that ASSERT can be used; a failed ASSERT leaves only this function, and the calling
    // test goes on.
    void run (const juce::String& text) const
    {
        const int i = texts.indexOf (text);
        ASSERT_GE (i, 0) << text;
        ASSERT_TRUE (actions[(size_t) i] != nullptr) << text;
        actions[(size_t) i]();
    }

    juce::StringArray texts;
    juce::Array<bool> enabled;
    std::vector<std::function<void()>> actions;
    juce::Array<int> sub_sizes;
};

/** An instrument with its editor open (software drawing), its modulation page and cable page,
    and a few test sliders on modulatable parameters in the editor's kit. */
struct ModRow : ::testing::Test
{
    // The setting is written before open() creates the editor. The hook stores a copy of each
    // menu, because the menu is only passed by reference, and remembers the component it was
    // opened for.
    ModRow()
    {
        instance.processor.settings->setValue ("DISABLE_OPEN_GL", true);
        open();
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            shown.push_back (menu);
            menu_target = target;
        };
    }

    // The hook captured this, so it is cleared before anything of the fixture goes away.
    ~ModRow() override
    {
        UixBase::menu_display_seam() = nullptr;
        close();
    }

    // Each step needs the one before: the interface is the editor itself, the model comes from the
    // interface, and the pages are found in its page set. The editor gets no desktop window here,
    // so isShowing() stays false unless a test adds one.
    void open()
    {
        editor.reset (instance.processor.createEditor());
        editor->setVisible (true);
        ui = dynamic_cast<TheUi*> (editor.get());
        model = dynamic_cast<TheModel*> (ui->model.get());
        mods = find_page<ModSysUix>();
        cables = find_page<CableViewUix>();
    }

    // Clears the pointers that led into the editor. The model pointer is kept, because the pause
    // test goes on using the model while the editor is closed.
    void close()
    {
        editor.reset();
        ui = nullptr;
        mods = nullptr;
        cables = nullptr;
    }

    // Gives the first page of that type in page order, or null when there is none. The page set
    // keeps the ownership.
    template <typename T>
    T* find_page()
    {
        for (auto& page : ui->uix_set->pages)
            if (auto* p = dynamic_cast<T*> (page.get()))
                return p;
        return nullptr;
    }

    /** The first n modulatable continuous parameters; with `unshown`, only those that no slider
        of the shipped layout shows, so that a test's own sliders are their only widgets. */
    juce::StringArray modulatable (int n, bool unshown = false)
    {
        // Follows the order of the host's parameter list, so the same call gives the same ids. The
        // list may be shorter than n, and callers that index into it rely on there being enough.
        // The size is tested before the search for a slider, which spares that search once the
        // list is full.
        juce::StringArray ids;
        for (const auto& id : model->param_registry->get_host_param_ids())
        {
            auto p = model->param_registry->get_param (id);
            if (p->def.modulatable && ! p->def.is_choice() && ids.size() < n
                && ! (unshown && ui->kit->find_labeled_slider<LabeledSlider> (p) != nullptr))
                ids.add (id);
        }
        return ids;
    }

    /** A selectable slider bound to the parameter, placed in the editor's kit (so the editor
        finds it as the parameter's widget) and inside the given parent. */
    LabeledSlider* add_slider (const juce::String& param_id, juce::Component* parent = nullptr)
    {
        // The kit name is made from the parameter id, so sliders for different parameters do not
        // clash. The slider is bound before it is shown, and without a parent it goes into the
        // editor's main component.
        auto* slider = new LabeledSlider (ui, true);
        ui->kit->add_component ("test_" + param_id, slider, true);
        slider->sync (model->param_registry->get_param (param_id), model->undo_manager);
        slider->setBounds (10, 10, 60, 60);
        (parent != nullptr ? parent : (juce::Component*) ui->master)->addAndMakeVisible (slider);
        return slider;
    }

    // Sets the group's selection directly instead of clicking. Null is allowed and means that
    // nothing is selected.
    void select (LabeledSlider* slider) { ui->get_selection_group ("slider")->_the_selected.set (slider); }

    juce::ValueTree tree_of (const juce::String& object_id)
    {
        // Compares object ids and gives an invalid tree when none matches. The main envelope is
        // not found by "MAIN_ADSR" here, since that is the type name of its tree and not its
        // object id; the tests fetch it with getChildWithName().
        for (const auto& child : model->mod_strip->tree)
            if (get_object_id (child) == object_id)
                return child;
        return {};
    }

    template <typename T = juce::Component>
    T* widget (const juce::String& id)
    {
        return dynamic_cast<T*> (ui->kit->find_component (id));
    }

    bool greyed (const juce::String& id)
    {
        // An id without a component also gives false, so a test that expects false relies on the
        // id being right.
        auto* l = as_layoutable (ui->kit->find_component (id));
        return l != nullptr && l->greyed_out;
    }

    void set_pause (const juce::String& prefix, float value01)
    {
        // Takes the slot's prefix, so "MAC_2" writes "z11_MAC_2_pause". The value is the
        // normalised one; the page counts it as paused above one half.
        model->param_registry->get_param ("z11_" + prefix + "_pause")->set_value01 (value01);
    }

    /** The host's face of a parameter, which automation writes from the audio thread. */
    juce::AudioProcessorParameter* host_param (const juce::String& id)
    {
        // Searches the processor's own parameter list by id and gives null when it is not there.
        // Calling setValue() on the result goes in the way a host does, without the registry's
        // set_value01().
        for (auto* p : instance.processor.getParameters())
            if (auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
                with_id != nullptr && with_id->paramID == id)
                return p;
        return nullptr;
    }

    int modulations_from (const juce::String& src) { return (int) model->modulation_registry->get_destinations_of (src).size(); }

    // Declared first, so it records from before the processor and editor are built and ends after
    // both are gone. That is how messages from building the editor can be counted.
    LogCapture log;
    RowInstance instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    TheModel* model = nullptr;
    ModSysUix* mods = nullptr;
    CableViewUix* cables = nullptr;
    std::vector<juce::PopupMenu> shown;
    juce::Component* menu_target = nullptr;
};

// ------------------------------------------------------------------------------------------------
// Slots

TEST_F (ModRow, TheEditorHasBothPagesAndEverySlotItsDialSyncerAndValueDisplay)
{
    ASSERT_NE (mods, nullptr);
    ASSERT_NE (cables, nullptr);

    // The modulation page comes before the cable page.
    int mod_index = -1, cable_index = -1;
    // Both indices start at -1, but the assertions above have shown that both pages exist, so both
    // are found by this loop.
    for (int i = 0; i < (int) ui->uix_set->pages.size(); ++i)
    {
        if (dynamic_cast<ModSysUix*> (ui->uix_set->pages[(size_t) i].get()) != nullptr)
            mod_index = i;
        if (dynamic_cast<CableViewUix*> (ui->uix_set->pages[(size_t) i].get()) != nullptr)
            cable_index = i;
    }
    EXPECT_LT (mod_index, cable_index);

    int slots = 0;
    for (const auto& tree : model->mod_strip->tree)
    {
        ++slots;
        // The prefix names the slot's widgets, while the syncer and the provider go by the object
        // id. For the main envelope these are two different strings, so both are needed.
        const auto prefix = ModSysUix::slot_prefix (tree, "");
        SCOPED_TRACE (prefix.toStdString());
        auto* dial = widget<ATVSlider> (prefix + "_atv");
        ASSERT_NE (dial, nullptr);
        ASSERT_NE (dial->syncer, nullptr);
        EXPECT_EQ (dial->syncer->mod_src_uuid, get_object_id (tree));
        auto* display = widget<ModSrcValueWidget> (prefix + "_val");
        ASSERT_NE (display, nullptr);
        // Compares pointers: the display must hold the live source that the provider runs, not
        // merely one with the same id.
        EXPECT_EQ (display->mod_src, model->mod_src_provider->get_mod_src (get_object_id (tree)));
    }
    EXPECT_EQ (slots, 12);
    EXPECT_EQ (log.count_containing ("Cant connect ModSrc"), 0);
}

TEST_F (ModRow, ASlotsLookFollowsItsPauseValueAndWhetherItHasModulations)
{
    const auto dest = modulatable (1)[0];

    struct Case
    {
        float pause;
        bool has;
        const char* frame;
        bool dimmed;
        bool paused_flag;
    };
    // A slot is dimmed when it is paused or has no modulation, but only a pause changes the frame.
    // The limit lies above one half: 0.5 with a modulation stays bright and unpaused, 0.51 gives
    // the pause colour, the dimming and the flag.
    const Case cases[] = {
        { 0.0f, false, "invisible", true, false },
        { 0.0f, true, "invisible", false, false },
        { 1.0f, false, "pause_mod_hdr_back_clr", true, true },
        { 1.0f, true, "pause_mod_hdr_back_clr", true, true },
        { 0.5f, true, "invisible", false, false }, // exactly one half is not paused
        { 0.51f, true, "pause_mod_hdr_back_clr", true, true },
    };

    for (const auto* prefix : { "MAC_2", "UNI_3", "MAIN_ADSR" })
    {
        // The main envelope needs its own lookup, because its object id is not its prefix. The
        // three sources stand for the different kinds of slot.
        const auto source_id = get_object_id (
            juce::String (prefix) == "MAIN_ADSR" ? model->mod_strip->tree.getChildWithName ("MAIN_ADSR") : tree_of (prefix));
        auto source = model->mod_src_provider->get_mod_src (source_id);
        ASSERT_NE (source, nullptr);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (prefix) + " pause " + juce::String (c.pause) + (c.has ? " with" : " without"));
            // The rows run one after another on the same source, so the modulation is put in or
            // taken out to match each row. The modulation comes before the pause value, and the
            // look must be right after both.
            if (c.has)
                model->modulation_registry->add_modulation (source_id, dest, 0.5f);
            else
                model->modulation_registry->remove_all_modulations_from (source_id);
            set_pause (prefix, c.pause);

            auto* frame = widget<V_Layout> (juce::String (prefix) + "_lo");
            ASSERT_NE (frame, nullptr);
            EXPECT_EQ (frame->frame_back_clr.name, c.frame);
            EXPECT_EQ (greyed (juce::String (prefix) + "_atv"), c.dimmed);
            EXPECT_EQ (greyed (juce::String (prefix) + "_low_lo"), c.dimmed);
            // The pause button is left out of the dimming, also while the slot is paused.
            EXPECT_FALSE (greyed (juce::String (prefix) + "_pause"));
            EXPECT_EQ (source->paused.load(), c.paused_flag);
        }
        // Leaves the source unpaused before the next one is tried.
        set_pause (prefix, 0.0f);
    }
}

// The main envelope's page lists what that envelope modulates: a modulation added from it
// appears, one from another source does not, a removal and an undo show at once.
TEST_F (ModRow, TheMainEnvelopePageListsTheEnvelopesDestinations)
{
    auto* dests = widget<SimpleListBox> ("dests");
    ASSERT_NE (dests, nullptr);
    // Placed on the envelope's page by the layout, not only made for the kit.
    mods->select_tab (0);
    // The list must be inside the envelope's tab, visible and with an area of its own. A component
    // that exists only in the kit would pass the null check above but not this one.
    auto* page = widget ("MAIN_ADSR_tab");
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isParentOf (dests) && dests->isVisible() && ! dests->getBounds().isEmpty())
        << "the destination list on the main envelope's page, at " << dests->getBounds().toString();

    // The registry is addressed by object id, so both ids are read from the trees first.
    const auto envelope = get_object_id (model->mod_strip->tree.getChildWithName ("MAIN_ADSR"));
    const auto macro = get_object_id (tree_of ("MAC_2"));
    const auto ids = modulatable (3);
    const auto name_of = [&] (const juce::String& id) { return model->param_registry->get_param (id)->def.name; };
    auto& reg = *model->modulation_registry;

    EXPECT_EQ (dests->getNumRows(), 0);

    reg.add_modulation (envelope, ids[0], 0.5f);
    reg.add_modulation (envelope, ids[1], 0.5f);
    reg.add_modulation (macro, ids[2], 0.5f);
    ASSERT_EQ (dests->getNumRows(), 2) << "the macro's modulation is not the envelope's";
    // The list shows parameter names, not ids, sorted without regard to case. The expectation is
    // sorted the same way and does not depend on the order of adding.
    juce::StringArray expected { name_of (ids[0]), name_of (ids[1]) };
    expected.sort (true);
    EXPECT_EQ (dests->items, expected);

    reg.remove_modulation (envelope, ids[0]);
    EXPECT_EQ (dests->items, juce::StringArray (name_of (ids[1])));

    // The removal was the last step, so a single undo brings back just that one and leaves the
    // additions alone.
    model->get_undo_manager().undo();
    EXPECT_EQ (dests->getNumRows(), 2) << "undo brings the removed destination back";
}

TEST_F (ModRow, DraggingADialOnTheSelectedSliderCreatesOneModulationThatUndoTakesAway)
{
    const auto dest = modulatable (1)[0];
    auto* slider = add_slider (dest);
    // Binding the slider may have left steps behind. Clearing them makes sure that the undo loop
    // below only goes through what the drag did.
    model->undo_manager->clearUndoHistory();
    select (slider);

    auto* dial = widget<ATVSlider> ("UNI_1_atv");
    ASSERT_NE (dial, nullptr);
    // Selecting a slider is not enough to light the dial: it stays dimmed until there is a
    // modulation.
    EXPECT_TRUE (greyed ("UNI_1_atv"));

    // The dial gets a known size, so the positions below fall inside it. The pointer goes up from
    // y 50 over 30 to 10, in two drag events, to show that the second one changes the modulation
    // made by the first instead of adding another.
    dial->setBounds (0, 0, 100, 100);
    const juce::Point<float> down { 50.0f, 50.0f };
    dial->mouseDown (press_event (*dial, down, down));
    dial->mouseDrag (press_event (*dial, { 50.0f, 30.0f }, down));
    dial->mouseDrag (press_event (*dial, { 50.0f, 10.0f }, down));
    dial->mouseUp (press_event (*dial, { 50.0f, 10.0f }, down));

    EXPECT_EQ (modulations_from ("UNI_1"), 1);
    EXPECT_TRUE (model->modulation_registry->has_modulation ("UNI_1", dest));
    EXPECT_FALSE (greyed ("UNI_1_atv"));
    EXPECT_FALSE (greyed ("UNI_1_low_lo"));

    // Undoes until the modulation is gone, without assuming how many steps the gesture took.
    // canUndo() ends the loop if the history runs out first.
    while (model->modulation_registry->has_modulation ("UNI_1", dest) && model->undo_manager->canUndo())
        model->get_undo_manager().undo();

    EXPECT_EQ (modulations_from ("UNI_1"), 0);
    EXPECT_TRUE (greyed ("UNI_1_atv"));
    EXPECT_TRUE (greyed ("UNI_1_low_lo"));
}

TEST_F (ModRow, ThePauseFlagIsSetByTheModelWithTheEditorClosedAndByThePageAtOnceAndBothAgree)
{
    auto source = model->mod_src_provider->get_mod_src ("MAC_1");
    ASSERT_NE (source, nullptr);
    // The source is fetched while the editor is open and used after it closed, because the source
    // belongs to the model's side and not to the page.
    close();

    // Closed: the provider copies the switch at the start of a sub-block.
    set_pause ("MAC_1", 1.0f);
    // With no page to react, the write alone leaves the flag as it was. Only the next
    // process_global() copies it, so a closed editor delays the pause by at most one sub-block.
    EXPECT_FALSE (source->paused.load());
    model->mod_src_provider->process_global (32);
    EXPECT_TRUE (source->paused.load());

    open();
    set_pause ("MAC_1", 0.0f);
    EXPECT_FALSE (source->paused.load()); // the page, before any sub-block
    // Processing after the page has already set the flag must not turn it round again: both sides
    // read the same parameter with the same limit.
    model->mod_src_provider->process_global (32);
    EXPECT_FALSE (source->paused.load());
    set_pause ("MAC_1", 0.5f);
    model->mod_src_provider->process_global (32);
    // Exactly one half is not paused for the provider either, which matches the page's rule.
    EXPECT_FALSE (source->paused.load());
}

TEST_F (ModRow, PauseAutomationFromAnAudioLoopReachesTheSlotOnTheTickAndTheLoopAllocatesNothing)
{
    auto* param = host_param ("z11_UNI_2_pause");
    ASSERT_NE (param, nullptr);
    auto provider = model->mod_src_provider;
    std::atomic<bool> stop { false };
    std::atomic<size_t> allocations { 0 };

    std::thread audio ([&] {
        // The guard is made inside the thread and read before the thread ends, so it covers the
        // loop and the last write.
        test::AllocationGuard guard;
        int i = 0;
        while (! stop.load())
        {
            // The integer division changes the value every 64 rounds: rounds 1 to 63 write 0,
            // rounds 64 to 127 write 1, and so on. The switch is thus flipped many times while
            // messages are pumped.
            param->setValue ((++i / 64) % 2 == 0 ? 0.0f : 1.0f);
            provider->process_global (32);
            provider->post_process_global (32);
        }
        // The loop can stop at either value, so the last write fixes the end state as paused.
        // Without it the check of the frame colour would depend on timing.
        param->setValue (1.0f);
        allocations = guard.allocations();
    });

    // Keeps the message thread busy with its own timers while the audio thread writes, so both
    // sides really overlap.
    test::pump_messages (300);
    stop = true;
    audio.join();
    EXPECT_EQ (allocations.load(), 0u);

    // The page takes over automation on a timer, so the colour is waited for and not checked at
    // once.
    ASSERT_TRUE (test::pump_until ([&] {
        return widget<V_Layout> ("UNI_2_lo")->frame_back_clr.name == "pause_mod_hdr_back_clr";
    })) << widget<V_Layout> ("UNI_2_lo")->frame_back_clr.name
        << " " << model->param_registry->get_param ("z11_UNI_2_pause")->get_value01() << " " << param->getValue();
}

// ------------------------------------------------------------------------------------------------
// The source menu and the double-click

TEST_F (ModRow, TheSourceMenuRemovesAllModulationsInOneStepOrSaysThereAreNone)
{
    const auto dests = modulatable (2);
    ASSERT_EQ (dests.size(), 2);

    struct Case
    {
        int destinations;
        const char* first;
    };
    // The first entry tells the number of destinations apart: none, one or several. The later
    // checks use the same text to pick the action.
    const Case cases[] = { { 0, "HAS NO DESTINATIONS" }, { 1, "REMOVE" }, { 2, "REMOVE ALL" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        // Removes what the previous row left behind, so the count in the table is exact.
        model->modulation_registry->remove_all_modulations_from ("MAC_2");
        for (int i = 0; i < c.destinations; ++i)
            model->modulation_registry->add_modulation ("MAC_2", dests[i], 0.3f);
        // With the history empty after the setup, the removal is the only thing that can be
        // undone. The last check of the row depends on this.
        model->undo_manager->clearUndoHistory();

        shown.clear();
        mods->show_source_menu (tree_of ("MAC_2"), "MAC_2_atv");
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (menu_target, widget ("MAC_2_atv"));

        const MenuItems items (shown.back());
        ASSERT_FALSE (items.texts.isEmpty());
        EXPECT_EQ (items.texts[0], c.first);
        // One entry leads the menu and one SELECT entry follows per destination, so two
        // destinations make three entries.
        EXPECT_EQ (items.texts.size(), c.destinations == 0 ? 1 : 1 + c.destinations);

        if (c.destinations == 0)
        {
            EXPECT_FALSE (items.enabled[0]);
            continue;
        }

        for (int i = 0; i < c.destinations; ++i)
            EXPECT_EQ (items.texts[1 + i], "SELECT " + model->param_registry->get_param (dests[i])->def.name.toUpperCase());

        items.run (c.first);
        EXPECT_EQ (modulations_from ("MAC_2"), 0);
        EXPECT_EQ (model->undo_manager->getUndoDescription(), "Remove ModSrc MAC_2");
        // A single undo must bring back all destinations, and nothing may be left to undo after
        // it. For two destinations this proves that both removals were one step.
        model->get_undo_manager().undo();
        EXPECT_EQ (modulations_from ("MAC_2"), c.destinations);
        EXPECT_FALSE (model->undo_manager->canUndo());
    }
}

TEST_F (ModRow, TheMainEnvelopesMenuAsksByItsObjectId)
{
    const auto main = model->mod_strip->tree.getChildWithName ("MAIN_ADSR");
    const auto object_id = get_object_id (main);
    // The test only means something while the two strings differ. A menu that asked by the tree's
    // type name would find nothing and offer "HAS NO DESTINATIONS".
    ASSERT_NE (object_id, "MAIN_ADSR");
    model->modulation_registry->add_modulation (object_id, modulatable (1)[0], 0.2f);

    mods->show_source_menu (main, "MAIN_ADSR_atv");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (MenuItems (shown.back()).texts[0], "REMOVE");
    EXPECT_EQ (menu_target, widget ("MAIN_ADSR_atv"));
}

TEST_F (ModRow, SelectBringsTheSliderTwoTabsDeepIntoViewAndTheDialThenEditsThatModulation)
{
    const auto dests = modulatable (2);
    // Builds tabs within tabs: the outer has a front page and the inner tabs, and the inner has
    // its own front page and the page with the slider. Both have to be switched before that slider
    // can be seen.
    auto* outer = new TabbedLayout (ui);
    auto* inner = new TabbedLayout (ui);
    auto* front = new test::Box (ui);
    auto* inner_front = new test::Box (ui);
    auto* page = new test::Box (ui);
    ui->kit->add_component ("test_outer", outer, true);
    outer->setBounds (0, 0, 300, 200);
    ui->master->addAndMakeVisible (outer);
    outer->add_tab (front, "front_tab");
    outer->add_tab (inner, "inner_tab");
    inner->add_tab (inner_front, "inner_front_tab");
    inner->add_tab (page, "deep_tab");
    auto* deep = add_slider (dests[1], page);
    auto* other = add_slider (dests[0]);
    // Both levels are put on their front page, so the slider is hidden twice. The editor then goes
    // on the desktop, because isShowing() needs a window at the top of the chain; otherwise the
    // later check could not succeed.
    outer->setCurrentTabIndex (0);
    inner->setCurrentTabIndex (0);
    ui->addToDesktop (0);
    ASSERT_FALSE (deep->isShowing());

    // The amounts differ in size and sign, so the dial's value tells which of the two modulations
    // it is editing.
    model->modulation_registry->add_modulation ("MAC_2", dests[0], 0.3f);
    model->modulation_registry->add_modulation ("MAC_2", dests[1], -0.6f);
    // The other slider is selected first, so the menu action has to move the selection and cannot
    // find it already right.
    select (other);

    mods->show_source_menu (tree_of ("MAC_2"), "MAC_2_atv");
    const MenuItems items (shown.back());
    items.run ("SELECT " + model->param_registry->get_param (dests[1])->def.name.toUpperCase());

    EXPECT_TRUE (deep->isShowing());
    EXPECT_EQ (ui->get_selection_group ("slider")->_the_selected.get(), deep);
    auto* dial = widget<ATVSlider> ("MAC_2_atv");
    // The dial follows the new selection: its syncer points at the second parameter and shows -0.6
    // in place of 0.3.
    EXPECT_EQ (dial->syncer->dest_id, dests[1]);
    EXPECT_NEAR (dial->getValue(), -0.6, 1e-6);
    // Takes the window away again before the fixture closes the editor.
    ui->removeFromDesktop();
}

TEST_F (ModRow, ADoubleClickRemovesTheSelectedModulationAndWithoutSelectionNothing)
{
    const auto dest = modulatable (1)[0];
    auto* slider = add_slider (dest);
    model->modulation_registry->add_modulation ("EXP_2", dest, 0.4f);
    auto* dial = widget<ATVSlider> ("EXP_2_atv");

    // Without a selected slider the syncer has no destination, which the log shows as INVALID. The
    // double-click still reaches its handler, which is what the log line proves, but it removes
    // nothing.
    select (nullptr);
    dial->on_double_click.emit();
    EXPECT_EQ (modulations_from ("EXP_2"), 1);
    EXPECT_EQ (log.count_containing (
                   "ModSysUix - user double clicked atv syncer->_mod_src_uuid=EXP_2 syncer->_crt_slider_uuid=INVALID"),
               1);

    select (slider);
    dial->on_double_click.emit();
    EXPECT_EQ (modulations_from ("EXP_2"), 0);

    // A source inserted again gets a new syncer; the dial keeps one handler.
    model->modulation_registry->add_modulation ("EXP_2", dest, 0.4f);
    // Two further syncers are made for the same dial. If each added a handler, one double-click
    // would be logged three times; the count may only grow by one.
    mods->make_atv_syncer (tree_of ("EXP_2"));
    mods->make_atv_syncer (tree_of ("EXP_2"));
    const int before = log.count_containing ("user double clicked atv");
    dial->on_double_click.emit();
    EXPECT_EQ (log.count_containing ("user double clicked atv"), before + 1);
    EXPECT_EQ (modulations_from ("EXP_2"), 0);
}

TEST_F (ModRow, ASourceWithoutLiveSourceLeavesItsDisplayUnboundAndItsDialInert)
{
    const auto dest = modulatable (1)[0];
    select (add_slider (dest));
    const auto tree = tree_of ("MAC_2");
    // The source is taken from the provider while its tree stays in the strip, so the page finds a
    // slot whose live source is null.
    model->mod_src_provider->remove_mod_src ("MAC_2");
    ASSERT_EQ (model->mod_src_provider->get_mod_src ("MAC_2"), nullptr);

    // All four steps of setting up a slot must cope with the missing source. The message may
    // appear once only, so the four calls together do not repeat it.
    mods->make_atv_syncer (tree);
    mods->connect_value_display (tree);
    mods->apply_pause (tree);
    mods->update_slot_look (tree);
    EXPECT_EQ (log.count_containing ("Cant connect ModSrc to ValueDisplay: mod_src_tree="), 1);
    EXPECT_EQ (widget<ModSrcValueWidget> ("MAC_2_val")->mod_src, nullptr);

    auto* dial = widget<ATVSlider> ("MAC_2_atv");
    dial->setBounds (0, 0, 100, 100);
    const juce::Point<float> down { 50.0f, 50.0f };
    // A slider is selected, so with a live source this same gesture would create a modulation.
    // Neither the drag nor the double-click may do so here.
    dial->mouseDown (press_event (*dial, down, down));
    dial->mouseDrag (press_event (*dial, { 50.0f, 10.0f }, down));
    dial->mouseUp (press_event (*dial, { 50.0f, 10.0f }, down));
    dial->on_double_click.emit();
    EXPECT_EQ (modulations_from ("MAC_2"), 0);
}

// ------------------------------------------------------------------------------------------------
// The cable view

TEST_F (ModRow, EverySourceRegistersItsCableAreasThreeOrSixAndTheTabTargets)
{
    std::map<juce::String, int> areas;
    for (const auto& [area, tree] : cables->cable_areas)
    {
        ASSERT_NE (area, nullptr);
        // Counts the areas per slot prefix. A UNI slot must have six and any other slot three, and
        // twelve prefixes mean that no source was left out.
        ++areas[ModSysUix::slot_prefix (tree, "")];
    }

    EXPECT_EQ (areas.size(), 12u);
    for (const auto& [prefix, count] : areas)
        EXPECT_EQ (count, prefix.startsWith ("UNI") ? 6 : 3) << prefix;

    // The map takes the name of a tab and gives the component to draw to while that tab is hidden.
    // The second key joins a kind page with its tab, because every universal tab has a page of the
    // same name.
    EXPECT_EQ (cables->tab_targets.at ("MAIN_ADSR_tab"), widget ("MAIN_ADSR_lo"));
    EXPECT_EQ (cables->tab_targets.at ("cfo_page_on_UNI_2_tab"), widget ("UNI_2_lo"));
    EXPECT_EQ (cables->tab_targets.at ("UNI_4_tab"), widget ("UNI_4_lo"));
    EXPECT_EQ (cables->tab_targets.count ("seq_tab"), 1u);
}

/** A hidden target's substitute through the page's own map. */
TEST_F (ModRow, AHiddenTargetGoesToTheStandInOfItsTabOrPageAndOneWithoutATabIsSkippedOnce)
{
    // The sequencer's tab button, from the main tabs.
    auto* seq_button = ui->kit->find_component ("seq_btn_back");
    ASSERT_NE (seq_button, nullptr);
    // The map is filled by the page itself, so the keys are the real ones and only the widget
    // trees below are made up.
    CableViewUix::TabTargets map;
    mods->fill_cable_tab_targets (map);

    // Widget trees: "seq_tab" hidden with a slider inside; a universal tab's kind page hidden
    // inside its shown or hidden tab; a hidden box with no tab above it.
    juce::Component seq_tab, uni_tab, cfo_page, stray_parent, shown_parent;
    // The names are what ties these plain components to the map, so they repeat the names of the
    // real tabs and of the kind page.
    seq_tab.setName ("seq_tab");
    uni_tab.setName ("UNI_2_tab");
    cfo_page.setName ("cfo_page");
    juce::Component in_seq, in_cfo, stray, visible;
    stray.setTitle ("stray");
    stray.setDescription ("box");
    // addChildComponent() leaves a component hidden and addAndMakeVisible() shows it. The slider
    // inside the hidden tab is itself visible, so the search has to look at the parents too.
    ui->master->addChildComponent (seq_tab);
    seq_tab.addAndMakeVisible (in_seq);
    ui->master->addAndMakeVisible (uni_tab);
    uni_tab.addChildComponent (cfo_page);
    cfo_page.addAndMakeVisible (in_cfo);
    ui->master->addAndMakeVisible (stray_parent);
    stray_parent.addChildComponent (stray);
    ui->master->addAndMakeVisible (shown_parent);
    shown_parent.addAndMakeVisible (visible);
    shown_parent.setBounds (100, 50, 200, 100);
    visible.setBounds (10, 20, 30, 40);

    auto* uni_2 = widget ("UNI_2_lo");
    ASSERT_TRUE (CableView::is_showing_with_ancestors (uni_2));
    ASSERT_TRUE (CableView::is_showing_with_ancestors (seq_button));

    struct Case
    {
        const char* what;
        juce::Component* target;
        bool tab_shown;
        bool found;
        bool direct;
        juce::Component* end;
    };
    // The third and fourth case use the same target. With the tab shown, only the kind page is
    // hidden and the joined key applies; with the tab hidden, the tab's own key does. Both lead to
    // the slot of UNI_2. The last case has no named parent and must yield no entry.
    const Case cases[] = {
        { "a shown target", &visible, true, true, true, &visible },
        { "inside the hidden sequencer tab", &in_seq, true, true, false, seq_button },
        { "a kind page hidden in its shown tab (page key)", &in_cfo, true, true, false, uni_2 },
        { "a kind page in its hidden tab (tab key)", &in_cfo, false, true, false, uni_2 },
        { "without a tab above it", &stray, true, false, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        uni_tab.setVisible (c.tab_shown);
        // A new view per case, so neither targets nor the record of what was already logged carry
        // over.
        CableView view (ui);
        view.proxies = map;
        view.targets.emplace_back (c.target);
        const auto entries = view.resolve_targets();
        ASSERT_EQ (entries.size(), c.found ? 1u : 0u);
        if (! c.found)
            continue;
        EXPECT_EQ (entries[0].end, c.end);
        EXPECT_EQ (entries[0].direct, c.direct);
        EXPECT_EQ (entries[0].rect, CableView::get_bounds_in_ogl_master (c.end).toFloat());
    }
    // The parent lies at (100, 50) and the child at (10, 20) inside it, which gives (110, 70) in
    // the main component's coordinates with the size unchanged.
    EXPECT_EQ (CableView::get_bounds_in_ogl_master (&visible), juce::Rectangle<int> (110, 70, 30, 40));

    // The stray is logged once per view, however often the view draws.
    CableView view (ui);
    view.proxies = map;
    view.targets.emplace_back (&stray);
    // The view of the last case has already logged this message once, so the test compares with
    // the count before and not with one.
    const int before = log.count_containing ("CableView - no visible parent of modulation destination found: stray/box");
    view.resolve_targets();
    view.resolve_targets();
    EXPECT_EQ (log.count_containing ("CableView - no visible parent of modulation destination found: stray/box"), before + 1);
}

TEST_F (ModRow, RightPressesShowCablesFromSlidersAndSourcesReplaceTheViewAndAClickClosesIt)
{
    // Only parameters without a slider in the shipped layout are used, so the view started from a
    // source can find no widgets but the two made here.
    const auto dests = modulatable (2, true);
    auto* slider = add_slider (dests[0]);
    auto* second = add_slider (dests[1]);
    model->modulation_registry->add_modulation ("MAC_2", dests[0], 0.3f);
    model->modulation_registry->add_modulation ("UNI_4", dests[0], 0.3f);
    model->modulation_registry->add_modulation ("MAC_2", dests[1], 0.3f);

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // A release without a view does nothing.
    ui->on_slider_mouse_up (slider, press_event (*slider, {}, {}, right));
    EXPECT_EQ (ui->cable_view, nullptr);

    // A left press shows nothing, nor a right press on a choice.
    ui->on_slider_mouse_down (slider, press_event (*slider, {}, {}, left));
    EXPECT_EQ (ui->cable_view, nullptr);
    // The type is a choice parameter, so a right press on it opens no view although the slider
    // itself is like the others.
    auto* choice = add_slider ("uni1_type");
    ui->on_slider_mouse_down (choice, press_event (*choice, {}, {}, right));
    EXPECT_EQ (ui->cable_view, nullptr);

    // Towards the destination: the slider's sources' slots.
    ui->on_slider_mouse_down (slider, press_event (*slider, {}, {}, right));
    // The slider's parameter has two sources, so the view has two targets. They are looked up with
    // contains(), since their order is not fixed.
    auto first_view = ui->cable_view;
    ASSERT_NE (first_view, nullptr);
    EXPECT_EQ (first_view->anchor.getComponent(), slider->slider.get());
    ASSERT_EQ (first_view->targets.size(), 2u);
    juce::Array<juce::Component*> ends { first_view->targets[0].getComponent(), first_view->targets[1].getComponent() };
    EXPECT_TRUE (ends.contains (widget ("MAC_2_lo")));
    EXPECT_TRUE (ends.contains (widget ("UNI_4_lo")));
    // The direction depends on where the press was: from a slider the cables run towards the
    // anchor, from a source area they run away from it.
    EXPECT_TRUE (first_view->flows_into_anchor);
    EXPECT_EQ (first_view->getParentComponent(), ui->master);
    EXPECT_EQ (first_view->getBounds(), ui->master->getBounds());

    // From a source area: a second press replaces the view.
    Layoutable* mac_area = nullptr;
    // A source has several areas, so the object id alone would not pick one. The id of the area is
    // compared as well.
    for (const auto& [area, tree] : cables->cable_areas)
        if (get_object_id (tree) == "MAC_2" && area->id == "MAC_2_low_lo")
            mac_area = area;
    ASSERT_NE (mac_area, nullptr);
    mac_area->observer._on_right_mouse_down.emit();
    auto second_view = ui->cable_view;
    // The old view must leave the screen when the new one comes, so at most one is attached at a
    // time.
    ASSERT_NE (second_view, first_view);
    EXPECT_EQ (first_view->getParentComponent(), nullptr);
    EXPECT_EQ (second_view->anchor.getComponent(), widget ("MAC_2_lo"));
    ASSERT_EQ (second_view->targets.size(), 2u);
    EXPECT_FALSE (second_view->flows_into_anchor);
    juce::Array<juce::Component*> sliders { second_view->targets[0].getComponent(), second_view->targets[1].getComponent() };
    EXPECT_TRUE (sliders.contains (slider->slider.get()));
    EXPECT_TRUE (sliders.contains (second->slider.get()));

    // A click closes it at once; the release then only lets it go.
    second_view->mouseDown (press_event (*second_view, {}, {}, left));
    // The click only takes the view off the screen; the editor keeps its pointer until the button
    // is released. The release must therefore cope with a view that has no parent any more.
    EXPECT_EQ (second_view->getParentComponent(), nullptr);
    EXPECT_EQ (ui->cable_view, second_view);
    mac_area->observer._on_right_mouse_up.emit();
    EXPECT_EQ (ui->cable_view, nullptr);
}

TEST_F (ModRow, AWidgetDestroyedWhileTheViewIsUpIsSkipped)
{
    const auto dest = modulatable (1)[0];
    auto* slider = add_slider (dest);
    model->modulation_registry->add_modulation ("MAC_1", dest, 0.3f);

    // Created here and deleted by hand, so the test decides the moment at which a target
    // disappears while the view still lists it.
    auto* victim = new test::Box (ui);
    ui->master->addAndMakeVisible (victim);
    cables->show_cable_view (slider->slider.get(), { victim, widget ("MAC_1_lo") }, cables->tab_targets, true);
    delete victim;

    // The dead target gives null from its reference and is left out, so of the two targets only
    // the slot of MAC_1 remains.
    const auto entries = ui->cable_view->resolve_targets();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].end, widget ("MAC_1_lo"));
    // Draws the view once as well, because painting must get past the deleted target just as
    // resolving does.
    const auto picture = ui->cable_view->createComponentSnapshot (ui->cable_view->getLocalBounds());
    EXPECT_FALSE (picture.isNull());
}

// ------------------------------------------------------------------------------------------------
// Tabs, labels, macro names and expression sources

TEST_F (ModRow, TabIndicesSwitchTheTabAreaAndColourTheIndicators)
{
    // The main envelope has tab 0, so tab n belongs to UNI_n. The check of the content at index 3
    // proves this for one of them.
    auto* tabs = widget<TabbedLayout> ("uni_tabs");
    ASSERT_NE (tabs, nullptr);
    ASSERT_EQ (tabs->getNumTabs(), 6);
    EXPECT_EQ (tabs->getTabNames(),
               juce::StringArray ({ "MAIN_ADSR_tab", "UNI_1_tab", "UNI_2_tab", "UNI_3_tab", "UNI_4_tab", "UNI_5_tab" }));

    // Each universal tab holds its own source's page switcher.
    auto* content = dynamic_cast<ModSrcUniWidget*> (tabs->getTabContentComponent (3));
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->tree.getProperty (ids::object_id).toString(), "UNI_3");

    // The order matters: 6 and -1 are outside the six tabs and must leave the selection alone, and
    // 5 was selected just before them. That is why both expect 5.
    for (int index : { 3, 0, 5, 6, -1 })
    {
        SCOPED_TRACE (index);
        const int expected = index == 6 || index == -1 ? 5 : index;
        mods->select_tab (index);
        EXPECT_EQ (tabs->getCurrentTabIndex(), expected);
        EXPECT_EQ (model->UiState.mod_page.get(), expected);

        // "UNI_0_ind" is the indicator of the main envelope, which has a colour of its own when
        // lit. All six are checked, so a second one left lit is found.
        for (int i = 0; i <= 5; ++i)
        {
            auto* ind = as_layoutable (widget ("UNI_" + juce::String (i) + "_ind"));
            ASSERT_NE (ind, nullptr);
            const juce::String on = i == 0 ? "main_adsr_clr" : "mod_tab_ind_on";
            EXPECT_EQ (ind->frame_back_clr.name, i == expected ? on : juce::String ("mod_tab_ind_off")) << i;
            EXPECT_EQ (ind->frame_clr.name, i == expected ? "shade0" : "mod_back") << i;
        }
    }
}

TEST_F (ModRow, PressesOnASlotsLabelValueOrChoiceSelectItsTabButNotOnItsDial)
{
    struct Case
    {
        const char* id;
        int tab;
    };
    // The rows build on each other. The dial comes first, when tab 0 is selected, and must leave
    // it there; the macro label comes after a row that ended on tab 1 and must leave it at 1,
    // since a macro has no tab.
    const Case cases[] = {
        { "UNI_2_atv", 0 },     { "UNI_2_label", 2 },   { "UNI_3_val", 3 },     { "UNI_4_choice", 4 },
        { "UNI_5_atv_llo", 5 }, { "MAIN_ADSR_val", 0 }, { "UNI_1_atv_rlo", 1 }, { "MAC_1_label", 1 },
    };

    mods->select_tab (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* l = as_layoutable (widget (c.id));
        ASSERT_NE (l, nullptr);
        l->observer._on_left_mouse_down.emit();
        // Messages are pumped before the check, so a switch that is left for the message thread
        // has time to happen.
        test::pump_messages (30);
        EXPECT_EQ (widget<TabbedLayout> ("uni_tabs")->getCurrentTabIndex(), c.tab);
    }
}

TEST_F (ModRow, TheTabSurvivesAPresetLoadAndReopeningTheEditor)
{
    TempFolder presets;
    const auto file = presets / "kept.tessaron";
    model->save_patch_file (file);
    ASSERT_TRUE (file.existsAsFile());

    // The tab is chosen after the file was saved, so the file cannot be what brings it back.
    mods->select_tab (4);

    bool ended = false;
    // The handler is connected before the load starts, so the signal cannot be missed. The load is
    // only over when it arrives, hence the wait.
    model->_on_sound_changed.connect (mods, [&] { ended = true; });
    ASSERT_TRUE (model->load_patch_file (file, {}, [] {}));
    ASSERT_TRUE (test::pump_until ([&] { return ended; }));

    auto* tabs = widget<TabbedLayout> ("uni_tabs");
    EXPECT_EQ (tabs->getNumTabs(), 6);
    EXPECT_EQ (tabs->getCurrentTabName(), "UNI_4_tab");
    // A saved_tab of -1 means that no tab is waiting to be restored, so the load has finished its
    // work on the tabs. The model's own copy of the index is what carries it over to a new editor.
    EXPECT_EQ (mods->saved_tab, -1);
    EXPECT_EQ (model->UiState.mod_page.get(), 4);

    close();
    open();
    // The widgets are looked up again, because those of the first editor were destroyed by
    // close().
    EXPECT_EQ (widget<TabbedLayout> ("uni_tabs")->getCurrentTabName(), "UNI_4_tab");
    EXPECT_EQ (as_layoutable (widget ("UNI_4_ind"))->frame_back_clr.name, "mod_tab_ind_on");
    EXPECT_EQ (as_layoutable (widget ("UNI_0_ind"))->frame_back_clr.name, "mod_tab_ind_off");
}

TEST_F (ModRow, TheTabSurvivesAHostStateRestoreOnTheMessageThreadAndFromAHostThread)
{
    juce::MemoryBlock chunk;
    // One state is used for both rounds and is taken before any tab is chosen here.
    instance.processor.getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    for (const bool from_host_thread : { false, true })
    {
        SCOPED_TRACE (from_host_thread ? "from a host thread" : "on the message thread");
        // Each round uses a different tab, so a tab left from the first round cannot satisfy the
        // second.
        mods->select_tab (from_host_thread ? 2 : 3);
        const juce::String shown = from_host_thread ? "UNI_2_tab" : "UNI_3_tab";

        if (from_host_thread)
        {
            std::atomic<bool> done { false };
            std::thread host ([&] {
                instance.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
                done = true;
            });
            // The message thread keeps running messages while the other thread restores, so work
            // handed over to it can be done. Joining straight away would block it. The join then
            // comes before the assertion, because a thread must be joined on every way out.
            const bool finished = test::pump_until ([&] { return done.load(); });
            host.join();
            ASSERT_TRUE (finished) << "the host thread's state restore did not return";
        }
        else
        {
            instance.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        }

        auto* tabs = widget<TabbedLayout> ("uni_tabs");
        EXPECT_EQ (tabs->getNumTabs(), 6);
        EXPECT_EQ (tabs->getCurrentTabName(), shown);
        EXPECT_EQ (mods->saved_tab, -1);
    }
}

TEST_F (ModRow, TypeLabelsReadTheTypeChoicesAndFollowAutomationOnTheMessageThread)
{
    // All five start with the same label, so the change to one of them further down stands out.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ (widget<TextLabel> ("UNI_" + juce::String (n) + "_label")->text, "LFO") << n;

    auto* type = host_param ("uni3_type");
    ASSERT_NE (type, nullptr);
    // The host writes a normalised value, so 1.0 selects the last of the types, "FUN". The thread
    // is joined first, and the label changes later, when messages run on this thread.
    std::thread automation ([&] { type->setValue (1.0f); });
    automation.join();
    ASSERT_TRUE (test::pump_until ([&] { return widget<TextLabel> ("UNI_3_label")->text == "FUN"; }));
    // Another source's label is checked too, so an update that relabelled all of them would fail.
    EXPECT_EQ (widget<TextLabel> ("UNI_2_label")->text, "LFO");
}

TEST_F (ModRow, AClearedMacroNameBecomesTheDefaultAsOneUndoableStep)
{
    auto* label = widget<TextLabel> ("MAC_2_name");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->text, "MACRO 2");
    EXPECT_EQ ((int) label->max_len, 16);
    model->undo_manager->clearUndoHistory();

    // Setting the text and then emitting the signal repeats what a finished entry does: the label
    // already shows the new text when the handler is called.
    label->set_text ("WOBBLE");
    label->_on_new_text_entered.emit ("WOBBLE");
    // The list of names starts at zero, so the second macro is at index 1.
    EXPECT_EQ (model->plugin_state->get_macro_names()[1], "WOBBLE");

    label->set_text ("");
    label->_on_new_text_entered.emit ("");
    // The label is rewritten along with the stored name, so what is shown and what is saved stay
    // the same.
    EXPECT_EQ (label->text, "MACRO 2");
    EXPECT_EQ (model->plugin_state->get_macro_names()[1], "MACRO 2");
    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Change macro-name for M2 to MACRO 2");

    // One undo goes back to "WOBBLE" and not to the name from the start, so the two entries are
    // separate steps.
    model->get_undo_manager().undo();
    EXPECT_EQ (model->plugin_state->get_macro_names()[1], "WOBBLE");
    EXPECT_EQ (label->text, "WOBBLE");
}

TEST_F (ModRow, TheKindMenuOfAnExpressionSourceWritesTheSetupWithoutUndoAndTheLabelsFollow)
{
    auto& setup = *model->setup;
    model->undo_manager->clearUndoHistory();
    // The controller is set to 7 first, so it can be seen that VEL leaves it alone while MODW
    // replaces it with 1.
    setup.E2CC.set (7);

    mods->show_expression_menu (2, widget ("E2_src"));
    ASSERT_EQ (shown.size(), 1u);
    const MenuItems items (shown.back());
    EXPECT_EQ (items.texts,
               juce::StringArray ({ "VEL", "PRESS", "MODW", "SLIDE", "PRESSLIDE", "CC", "GLIDE", "PITCHBEND", "LIFT" }));
    // The controllers sit in a sub-menu of 127 entries, one for each number from 1 to 127.
    EXPECT_EQ (items.sub_sizes[items.texts.indexOf ("CC")], 127);

    items.run ("VEL");
    EXPECT_EQ (setup.E2Mode.value, 1);
    EXPECT_EQ (setup.E2CC.value, 7);
    EXPECT_EQ (widget<TextLabel> ("E2_src")->text, "VEL");

    items.run ("MODW");
    // As with the MIDI page of a universal source, the mod wheel is stored as kind 6 with
    // controller 1. The label is made from both numbers, so the expected text is too.
    EXPECT_EQ (setup.E2Mode.value, 6);
    EXPECT_EQ (setup.E2CC.value, 1);
    EXPECT_EQ (widget<TextLabel> ("E2_src")->text, ModSrcExp::make_kind_names (6, 1, true));
    EXPECT_FALSE (model->undo_manager->canUndo());

    // A setup loaded from elsewhere relabels too.
    juce::ValueTree incoming (setup.setup->tree.getType());
    incoming.setProperty ("E3Mode", 4, nullptr);
    setup.setup->copy_properties_from (incoming);
    EXPECT_EQ (widget<TextLabel> ("E3_src")->text, "P-BEND");

    // Any button on the label opens the menu.
    shown.clear();
    as_layoutable (widget ("E1_src"))->observer._on_mouse_down.emit();
    // Messages are pumped after the press, so a menu that is opened a little later is counted too,
    // and exactly one must come.
    test::pump_messages (30);
    EXPECT_EQ (shown.size(), 1u);
}

} // namespace
} // namespace tessaron
