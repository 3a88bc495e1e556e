// The filter page on a whole instance: its editor's kit (the FILTER tab shown), its model and a
// factory resonator folder of the test's own. Every audio file is made here in temporary
// folders: known partials, silence, noise and broken files.

#include "EditorPagesFixture.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/pages/presets/PageTestFiles.h"

#include "engine/filter/ModalBank.h"
#include "foundation/files/DataFolders.h"
#include "foundation/app/UserMessage.h"
#include "model/SampleLoading.h"
#include "model/ThePluginState.h"
#include "presets/SampleBrowsers.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/framework/layout/SelectionGroup.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/FilterUix.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

/** The name a coefficient set in the state carries. */
juce::String name_of (const juce::var& coeffs)
{
    // The bank is used as soon as it is converted, so the var has to be one that from_var can turn
    // into a bank.
    return ModalBank::from_var (coeffs)->get_name();
}

/** A whole instance with its own user and shared data folders, its editor on the desktop in
    software drawing with the FILTER tab shown, and the filter page of that editor. */
struct FilterPage : ::testing::Test
{
    // No editor is opened here. A test calls open() itself, which lets it put files into the
    // resonator folder first.
    FilterPage() { fill_test_colours(); }

    ~FilterPage() override
    {
        // The seams belong to UixBase and outlive the fixture, while the menu one holds a lambda
        // that captured this fixture. Left in place, it would write into a destroyed object when a
        // later test showed a menu.
        UixBase::menu_display_seam() = nullptr;
        UixBase::input_seam() = {};
        juce::PopupMenu::dismissAllActiveMenus();
        // The order follows who was made from whom: the mouse works on the editor, and the editor
        // was created by the processor.
        mouse.reset();
        editor.reset();
        processor.reset();
    }

    juce::File resonators() const { return get_resonators_dir(); }

    // May be called again after close(). The processor is made only once, so parameters and state
    // carry over to the second editor while its page starts afresh.
    void open()
    {
        park_real_pointer();
        if (processor == nullptr)
        {
            processor = std::make_unique<TheProcessor>();
            // Has to come before createEditor(), because the choice of software drawing matters
            // while the editor is built.
            processor->settings->setValue ("DISABLE_OPEN_GL", true);
            // Waits out the model's loading, so that it cannot overwrite values a test sets once
            // open() has returned.
            pump_until ([this] { return ! model().is_loading(); }, load_wait_ms);
        }
        // The argument is evaluated first, so a new editor would exist before reset() deletes an
        // old one. The test that reopens calls close() beforehand and so has one editor at a time.
        editor.reset (processor->createEditor());
        mouse = std::make_unique<WindowMouse> (*editor, juce::Rectangle<int> (0, 0, 1080, 800));
        pump_messages (50);

        page = nullptr;
        for (auto& p : ui().uix_set->pages)
            if (auto* found = dynamic_cast<FilterUix*> (p.get()))
                page = found;
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (dynamic_cast<FilterUix*> (ui().uix_set->pages.back().get()), page) << "the filter page comes last";

        if (auto* tabs = dynamic_cast<TabbedLayout*> (widget ("main_tabs")))
        {
            // Index 2 is the FILTER tab. Without this switch the page's widgets would not be
            // showing, and centre_of() would report them.
            tabs->setCurrentTabIndex (2);
            pump_messages (50);
        }

        // Errors kept from an earlier editor are dropped here, so a test counts from the moment
        // its page is ready.
        errors.clear();
        if (auto message = processor->get_user_message())
            message->_on_msg.connect (&messages_receiver, [this] (UserMessage::Msg m) {
                // Messages that are not errors are passed over, so the tests can compare the size
                // of the list with an exact number of failures.
                if (m.is_error)
                    errors.add (m.text);
            });

        // Takes the place of the real menu display: the menu is copied, so a test can read its
        // rows and run their actions later, and the count tells a menu shown again from one still
        // remembered.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            shown_menu = menu;
            shown_target = target;
            ++menus_shown;
        };
    }

    // Ends the editor but keeps the processor, and with it the state and any job the model is
    // running. The page pointer is cleared because the page went with the editor.
    void close()
    {
        mouse.reset();
        editor.reset();
        page = nullptr;
    }

    TheModel& model() { return *processor->model; }
    TheUi& ui() { return dynamic_cast<TheUi&> (*editor); }
    juce::Component* widget (const juce::String& id) { return ui().kit->find_component (id); }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model().param_registry->get_param (id); }
    float value01 (const juce::String& id) { return param (id)->value->get_value01(); }
    float plain (const juce::String& id)
    {
        // Converts the 0 to 1 value through the parameter's own range, so that two parameters can
        // be compared in real units.
        auto p = param (id);
        return p->to_real (p->get_value01());
    }
    bool on (const juce::String& id) { return value01 (id) > 0.5f; }
    // Sets the value on the parameter without touching a widget, then runs the message loop for 20
    // ms, which gives the page time to answer before the caller looks.
    void set01 (const juce::String& id, float v)
    {
        param (id)->value->set_value01 (v);
        pump_messages (20);
    }

    juce::Point<float> centre_of (const juce::String& id)
    {
        auto* c = widget (id);
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. A
        // missing widget is reported and the window's origin is returned.
        EXPECT_NE (c, nullptr) << id;
        if (c == nullptr)
            return {};
        // A click is aimed at a point in the window. On a hidden widget it would reach whatever is
        // visible there instead, so the test would go on with the wrong press.
        EXPECT_TRUE (c->isShowing()) << id;
        return editor->getLocalArea (c, c->getLocalBounds()).getCentre().toFloat();
    }

    /** A click through the window, as a user gives it. */
    void click (const juce::String& id)
    {
        mouse->click (centre_of (id));
        pump_messages (30);
    }

    /** A press on the widget's observer, as the page hears it. */
    void press (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        ASSERT_NE (l, nullptr) << id;
        // Emits the signal directly: no hit testing takes place and the widget's own mouseDown
        // does not run. Use click() where a button has to change its toggle state.
        l->observer._on_mouse_down.emit();
        wait_for_job(); // a press may start a load as the model's job
    }

    void release (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        ASSERT_NE (l, nullptr) << id;
        l->observer._on_mouse_up.emit();
    }

    bool greyed (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        EXPECT_NE (l, nullptr) << id;
        // A missing widget is reported above and then reads as not greyed, so the test goes on
        // without using a null pointer.
        return l != nullptr && l->greyed_out;
    }

    juce::String label_text (const juce::String& id)
    {
        auto* label = dynamic_cast<juce::Label*> (widget (id));
        // The text in brackets matches none of the labels the tests expect, so a missing label
        // fails the comparison and shows up in its message.
        return label != nullptr ? label->getText() : "(no label)";
    }

    juce::String bound_param (const juce::String& slider_id)
    {
        // Asks the slider which parameter it is bound to now, which can differ from its own id:
        // while the filters are linked, the dial "fil_cutoff_b" answers "fil_cutoff_a". A missing
        // slider and an unbound one both give "(none)".
        auto* slider = dynamic_cast<LabeledSlider*> (widget (slider_id));
        auto p = slider != nullptr ? slider->get_synced_param() : nullptr;
        return p != nullptr ? p->def.id : juce::String ("(none)");
    }

    FileDropLayout<V_Layout>* drop_zone() { return dynamic_cast<FileDropLayout<V_Layout>*> (widget ("modal_section")); }
    /** A drop starts the training as the model's job; this waits until its answer has landed. */
    void drop (const juce::File& file)
    {
        // Uses the zone without a null check, so open() must have run. The two numbers are the
        // position of the drop inside the zone.
        drop_zone()->filesDropped (juce::StringArray (file.getFullPathName()), 1, 1);
        wait_for_job();
    }

    void wait_for_job()
    {
        // Pumps rather than sleeps, because a job's answer is delivered on the message thread;
        // blocking that thread would keep the answer from landing.
        ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
            << "waited for the model's training job to end";
    }

    juce::String undo_name() { return model().undo_manager->getUndoDescription(); }
    juce::var left_coeffs() { return model().plugin_state->get_modal_coeffs_left(); }
    juce::var right_coeffs() { return model().plugin_state->get_modal_coeffs_right(); }
    juce::String left_name() { return name_of (left_coeffs()); }

    /** The plain values of the FIL group. */
    std::map<juce::String, float> filter_values()
    {
        std::map<juce::String, float> values;
        // Gathers the group by its registered ids, so a parameter added to the group later is
        // compared too without a change here.
        for (const auto& id : model().param_registry->get_param_ids_in_group ("FIL"))
            values[id] = plain (id);
        return values;
    }

    LogCapture log;
    TempFolder user, shared, files;
    // Both variables are set before the processor member further down is constructed, and are
    // restored after it is gone, because members are destroyed in reverse order.
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<WindowMouse> mouse;
    // Not owned: the page belongs to the editor, so the pointer holds only between open() and
    // close().
    FilterUix* page = nullptr;
    Receiver messages_receiver;
    juce::StringArray errors;
    juce::PopupMenu shown_menu;
    juce::Component* shown_target = nullptr;
    int menus_shown = 0;
};

} // namespace

//==============================================================================
TEST_F (FilterPage, LinkingSwitchesTheFiltersOnAsOneStepOnlyWhenOneIsOff)
{
    // The first two fields are the switches before the click, the last tells whether the click
    // must leave a step named "Link Filter Two". With both filters on already there is nothing to
    // switch, so no such step is expected.
    struct Case
    {
        bool a_on, b_on;
        bool new_step;
    };
    const Case cases[] = {
        { true, false, true },
        { false, false, true },
        { false, true, true },
        { true, true, false },
    };

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("A ") + (c.a_on ? "on" : "off") + ", B " + (c.b_on ? "on" : "off"));
        set01 ("fil_is_linked", 0.0f);
        set01 ("fil_first_fil_on", c.a_on ? 1.0f : 0.0f);
        set01 ("fil_second_fil_on", c.b_on ? 1.0f : 0.0f);
        model().get_state_tree();
        // Starts a new transaction so that the click's changes are not merged into the setup of
        // this round; the undo below would otherwise take the setup back as well.
        model().undo_manager->beginNewTransaction ("before");
        const auto others = filter_values();

        click ("link");
        model().get_state_tree();
        EXPECT_TRUE (on ("fil_is_linked"));
        EXPECT_TRUE (on ("fil_first_fil_on"));
        EXPECT_TRUE (on ("fil_second_fil_on"));
        if (c.new_step)
            EXPECT_EQ (undo_name(), "Link Filter Two");
        else
            EXPECT_NE (undo_name(), "Link Filter Two");

        // Nothing but the link and the two switches changed.
        for (const auto& [id, value] : filter_values())
            if (id != "fil_is_linked" && id != "fil_first_fil_on" && id != "fil_second_fil_on")
            {
                // Compared exactly, with no tolerance, since a parameter that was left alone must
                // give the very same number.
                EXPECT_EQ (value, others.at (id)) << id;
            }

        if (c.new_step)
        {
            // One step takes both switches back.
            model().undo_manager->undo();
            pump_messages (20);
            EXPECT_EQ (on ("fil_first_fil_on"), c.a_on);
            EXPECT_EQ (on ("fil_second_fil_on"), c.b_on);
        }
    }
    // The loop clicks the button four times, once for each case, and each click has to reach the
    // page's handler.
    EXPECT_GE (log.count_containing ("Link clicked"), 4);
}

TEST_F (FilterPage, WhileLinkedBsDialMovesAsCutoffAndUnlinkingHandsItOver)
{
    open();
    set01 ("fil_first_fil_on", 1.0f);
    set01 ("fil_second_fil_on", 1.0f);
    set01 ("fil_is_linked", 0.0f);
    // The two cutoffs start far apart, 0.3 and 0.8, so that a value copied from one to the other
    // at the wrong moment would show.
    set01 ("fil_cutoff_a", 0.3f);
    set01 ("fil_cutoff_b", 0.8f);
    EXPECT_EQ (bound_param ("fil_cutoff_b"), "fil_cutoff_b");

    click ("link");
    ASSERT_TRUE (on ("fil_is_linked"));
    // The widget keeps its id while the parameter behind it changes, which is why the drag below
    // aims at B's dial and then checks A's value.
    EXPECT_EQ (bound_param ("fil_cutoff_b"), "fil_cutoff_a");

    // A drag up on B's dial moves A's cutoff and leaves B's own.
    const auto at = centre_of ("fil_cutoff_b");
    // The press is followed by 15 moves of 4 pixels each, up to 60 in all. They go upwards because
    // y grows downwards in the window.
    mouse->down (at);
    for (int dy = 4; dy <= 60; dy += 4)
        mouse->drag (at.translated (0.0f, (float) -dy));
    mouse->up (at.translated (0.0f, -60.0f));
    pump_messages (30);
    EXPECT_GT (value01 ("fil_cutoff_a"), 0.35f);
    EXPECT_FLOAT_EQ (value01 ("fil_cutoff_b"), 0.8f);

    // Unlinking gives B the shared dial's value.
    const auto shared_value = plain ("fil_cutoff_a");
    click ("link");
    EXPECT_FALSE (on ("fil_is_linked"));
    EXPECT_EQ (bound_param ("fil_cutoff_b"), "fil_cutoff_b");
    // The margin is a thousandth of the value plus 0.001: for a value of 1000 it is 1.001. It
    // leaves room for the way through B's own 0 to 1 range, whereas A, which must not move at all,
    // gets a far tighter margin below.
    EXPECT_NEAR (plain ("fil_cutoff_b"), shared_value, 1.0e-3f * std::abs (shared_value) + 1.0e-3f);
    EXPECT_NEAR (plain ("fil_cutoff_a"), shared_value, 1.0e-6f);
}

TEST_F (FilterPage, OnlyTheLinksThePageClickedCountForTheHandOver)
{
    // The page is made with the link already on: the first unlink copies nothing.
    open();
    set01 ("fil_first_fil_on", 1.0f);
    set01 ("fil_second_fil_on", 1.0f);
    set01 ("fil_is_linked", 1.0f);
    // Reopening gives a new page on the same processor: the link parameter is still on, but this
    // page has seen no click that set it.
    close();
    open();
    set01 ("fil_cutoff_a", 0.2f);
    set01 ("fil_cutoff_b", 0.9f);
    click ("link");
    ASSERT_FALSE (on ("fil_is_linked"));
    EXPECT_FLOAT_EQ (value01 ("fil_cutoff_b"), 0.9f) << "the first unlink after the page was made";

    // A link switched by the host is not seen either.
    set01 ("fil_is_linked", 1.0f);
    // No click told the page of this link, so the loop runs longer than after a click to let the
    // dial be bound again.
    pump_messages (300);
    EXPECT_EQ (bound_param ("fil_cutoff_b"), "fil_cutoff_a") << "the dial follows the link however it came";
    click ("link");
    ASSERT_FALSE (on ("fil_is_linked")) << "clicks " << log.count_containing ("Link clicked") << " toggle "
                                        << dynamic_cast<juce::Button*> (widget ("link"))->getToggleState();
    EXPECT_FLOAT_EQ (value01 ("fil_cutoff_b"), 0.9f) << "a link set by automation";

    // Nor one switched by undo: link by a click, unlink by a click (copies), undo twice back to
    // linked, then the click that unlinks copies nothing new.
    click ("link");
    ASSERT_TRUE (on ("fil_is_linked"));
    click ("link");
    EXPECT_NEAR (plain ("fil_cutoff_b"), plain ("fil_cutoff_a"), 1.0e-3f * plain ("fil_cutoff_a")) << "a clicked link hands over";
    // Moves B away from the value it was just handed. With A at 0.4 below, a second hand-over
    // would turn B's 0.6 into 0.4, so the last check can tell whether one took place.
    set01 ("fil_cutoff_b", 0.6f);
    set01 ("fil_is_linked", 1.0f); // as undo would: not through the button
    set01 ("fil_cutoff_a", 0.4f);
    pump_messages (300);
    click ("link");
    EXPECT_FLOAT_EQ (value01 ("fil_cutoff_b"), 0.6f) << "a link the page did not click";
}

TEST_F (FilterPage, TheCutModeRebindsTheCutDialAndClearsTheSliderSelection)
{
    open();
    set01 ("fil_cut_mode", 0.0f);
    EXPECT_EQ (bound_param ("fil_cut_cutoff"), "fil_hpf_cutoff");

    struct Case
    {
        int mode;
        const char* bound;
    };
    // With mode 0 set above, the rounds go 1, 0, 1, so each is a real change and has to bind the
    // dial anew. The last leaves the mode at 1, which the notch check after the loop relies on.
    const Case cases[] = { { 1, "fil_notch_cutoff" }, { 0, "fil_hpf_cutoff" }, { 1, "fil_notch_cutoff" } };

    auto group = ui().get_selection_group ("slider");
    ASSERT_NE (group, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        click ("fil_cutoff_a");
        // Makes sure there is a selection to clear; without it the null check at the end of the
        // round would pass on a group that was empty all along.
        ASSERT_NE (group->get_selected(), nullptr) << "a pressed dial is selected";
        param ("fil_cut_mode")->set_value ((float) c.mode);
        pump_messages (20);
        EXPECT_EQ (bound_param ("fil_cut_cutoff"), c.bound);
        EXPECT_EQ (group->get_selected(), nullptr);
    }

    // The notch dial edits the notch cutoff.
    const auto hpf_before = value01 ("fil_hpf_cutoff");
    const auto notch_before = value01 ("fil_notch_cutoff");
    auto* dial = dynamic_cast<LabeledSlider*> (widget ("fil_cut_cutoff"));
    ASSERT_NE (dial, nullptr);
    // Moves the dial to a quarter of its range. The synchronous notification runs the slider's
    // listeners before the call returns, as an edit by hand would reach them.
    dial->slider->setValue (dial->slider->getMinimum() + 0.25 * (dial->slider->getMaximum() - dial->slider->getMinimum()),
                            juce::sendNotificationSync);
    pump_messages (20);
    EXPECT_FLOAT_EQ (value01 ("fil_hpf_cutoff"), hpf_before);
    EXPECT_NE (value01 ("fil_notch_cutoff"), notch_before);
}

TEST_F (FilterPage, GroupsGreyWhileTheirSwitchIsOffAndTrackingWhileBothFiltersAre)
{
    open();
    struct Row
    {
        const char* param;
        juce::StringArray widgets;
    };
    // Several rows list the switch itself among the widgets that grey, so a group's switch is
    // expected to look off along with what it controls.
    const Row rows[] = {
        { "fil_second_fil_on", { "fil_cutoff_b", "fil_resonance_b", "parallel_serial", "link", "fil_second_fil_on" } },
        { "fil_inharm_on", { "inharm" } },
        { "fil_drive_on", { "fil_drive", "fil_drive_type", "fil_drive_on" } },
        { "fil_hpf_on", { "cut_filter" } },
        { "fil_chainsaw_on", { "chainsaw_section" } },
        { "fil_first_fil_on", { "fil_cutoff_a", "fil_resonance_a", "fil_type_a", "fil_first_fil_on" } },
        { "fil_res_on", { "modal_section" } },
        { "fil_drive_on_two", { "drive_section_two" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.param);
        set01 (row.param, 0.0f);
        for (const auto& id : row.widgets)
            EXPECT_TRUE (greyed (id)) << id;
        // The same widgets are checked in both directions, and the row ends with its switch on, so
        // a later row does not start from a group left off by an earlier one.
        set01 (row.param, 1.0f);
        for (const auto& id : row.widgets)
            EXPECT_FALSE (greyed (id)) << id;
    }

    struct Tracking
    {
        bool a, b, greyed;
    };
    // Tracking greys only when both filters are off. The first state comes back at the end to show
    // that greying returns after both were on. Between the second and third entries A goes off
    // before B comes on, so both are off for a moment and the greying has to be lifted again.
    for (const auto& t : { Tracking { false, false, true }, Tracking { true, false, false }, Tracking { false, true, false },
                           Tracking { true, true, false }, Tracking { false, false, true } })
    {
        set01 ("fil_first_fil_on", t.a ? 1.0f : 0.0f);
        set01 ("fil_second_fil_on", t.b ? 1.0f : 0.0f);
        EXPECT_EQ (greyed ("fil_tracking"), t.greyed) << t.a << t.b;
    }
    keep_artefact (editor->createComponentSnapshot (editor->getLocalBounds()), "filter_page_tracking_greyed");
}

TEST_F (FilterPage, APressOnAGroupsWidgetSwitchesItsGroupOnAndNeverOff)
{
    // Written before the editor opens, so that the previous and next buttons pressed below have a
    // file to step to.
    ASSERT_TRUE (write_tone (resonators().getChildFile ("Bell.wav"), 0.5, 220.0, { { 1.0, 1.0 }, { 2.7, 0.5 } }));
    open();
    struct Group
    {
        const char* param;
        juce::StringArray widgets;
    };
    const Group groups[] = {
        { "fil_inharm_on", { "fil_inharm", "fil_inharm_fine" } },
        { "fil_drive_on", { "fil_drive", "fil_drive_type" } },
        { "fil_hpf_on", { "fil_cut_cutoff", "fil_hpf_tracking", "fil_cut_mode" } },
        { "fil_first_fil_on", { "fil_cutoff_a", "fil_resonance_a", "fil_type_a" } },
        { "fil_second_fil_on", { "fil_cutoff_b", "fil_resonance_b", "parallel_serial" } },
        { "fil_res_on",
          { "fil_res_amount", "fil_res_gain", "fil_res_reso", "fil_res_trans", "fil_res_label", "reso_prev", "reso_next" } },
        { "fil_chainsaw_on", { "fil_chainsaw_mode", "fil_chainsaw" } },
        { "fil_drive_on_two", { "fil_drive_two", "fil_drive_type_two" } },
    };
    for (const auto& group : groups)
        for (const auto& id : group.widgets)
        {
            SCOPED_TRACE (id);
            // Starts each widget from a group that is off; otherwise the switch left on by the
            // widget before it would satisfy the check.
            set01 (group.param, 0.0f);
            press (id);
            EXPECT_TRUE (on (group.param));
            press (id);
            EXPECT_TRUE (on (group.param)) << "a second press leaves it on";
        }

    // "reso_next" first steps the resonator, then switches MODAL on.
    juce::PopupMenu::dismissAllActiveMenus();
    // Switched off before the listener is connected, so the change it records is the one caused by
    // the press.
    set01 ("fil_res_on", 0.0f);
    juce::String name_when_switched;
    param ("fil_res_on")->value->_on_value01_changed.connect (&messages_receiver, [&] (float) {
        name_when_switched = left_name();
    });
    // The presses in the loop above have already stepped through the resonators and can have
    // loaded "Bell". Going back to the default set makes the name prove that this press loaded it.
    model().plugin_state->set_modal_coeffs (ThePluginState::make_default_modal_coeffs(),
                                            ThePluginState::make_default_modal_coeffs(), false);
    press ("reso_next");
    EXPECT_TRUE (on ("fil_res_on"));
    EXPECT_EQ (left_name(), "Bell");
    // The name was captured inside the switch's own change signal. Had MODAL come on before the
    // load ended, it would read "OVERTONES", even though the check on the final name would still
    // pass.
    EXPECT_EQ (name_when_switched, "Bell") << "the resonator had loaded when MODAL switched on";
}

//==============================================================================
TEST_F (FilterPage, ADroppedWavTrainsTheBanksAsOneStepAndAPictureIsRefused)
{
    open();
    auto* zone = drop_zone();
    ASSERT_NE (zone, nullptr);

    struct Case
    {
        juce::StringArray files;
        bool accepted;
        const char* text;
    };
    // The first file decides: a flac followed by a png is taken, a jpg followed by a wav is not.
    // Upper-case extensions count, and an empty list is refused. The test creates none of these
    // paths, so the answer has to come from the names.
    const Case cases[] = {
        { { "/tmp/a/Gong.WAV" }, true, "DROP TO LOAD RESONATOR" },
        { { "/tmp/a/pad.flac", "/tmp/a/x.png" }, true, "DROP TO LOAD RESONATOR" },
        { { "/tmp/a/face.png" }, false, "INVALID FILE" },
        { { "/tmp/a/face.jpg", "/tmp/a/b.wav" }, false, "INVALID FILE" },
        { {}, false, "INVALID FILE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" + "));
        EXPECT_EQ (zone->isInterestedInFileDrag (c.files), c.accepted);
        EXPECT_EQ (FilterUix::resonator_drop_text (c.files), c.text);
    }

    // A picture dropped anyway trains nothing.
    const auto picture = files / "face.png";
    ASSERT_TRUE (write_png (picture));
    const auto before = left_coeffs();
    const auto undo_before = undo_name();
    drop (picture);
    // Tries the direct route after the drop. The log is then expected to hold the refusal once,
    // although the picture was offered twice.
    EXPECT_FALSE (page->load_resonator_file (picture));
    EXPECT_TRUE (left_coeffs().equalsWithSameType (before));
    EXPECT_EQ (undo_name(), undo_before);
    EXPECT_EQ (log.count_containing ("Reso Broswer invalid audio: face.png"), 1);
    EXPECT_TRUE (errors.isEmpty()) << "a file that is not audio is only logged";
    EXPECT_EQ (label_text ("fil_res_label"), "OVERTONES");

    // Partials at 1, 2 and 3 times 220 Hz in the left channel of a stereo file: the left bank's
    // strongest modes sit at those ratios.
    const auto tone = files.folder.getChildFile ("Sub Folder").getChildFile ("Glass.Harp.wav");
    ASSERT_TRUE (write_tone (tone, 1.0, 220.0, { { 1.0, 1.0 }, { 2.0, 0.6 }, { 3.0, 0.4 } }, 2));
    drop (tone);
    EXPECT_EQ (undo_name(), "Set modal resonator source");
    // Only the last extension is cut off: "Glass.Harp.wav" becomes "Glass.Harp", which the browser
    // keeps as it is and the label shows in capitals.
    EXPECT_EQ (label_text ("fil_res_label"), "GLASS.HARP");
    EXPECT_EQ (model().reso_browser->current_name, "Glass.Harp");
    EXPECT_EQ (model().reso_browser->current_folder, tone.getParentDirectory().getFullPathName());
    const auto bank = ModalBank::from_var (left_coeffs());
    // Checked before the loop reads three ratios, which would run past the end of a smaller bank.
    ASSERT_GE (bank->get_num_modes(), 3);
    // The expected ratios are 1, 2 and 3 for k from 0 to 2. The margin of 0.02 is 4.4 Hz at a base
    // of 220 Hz.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (bank->get_ratios()[(size_t) k], (double) (k + 1), 0.02) << k;
    EXPECT_EQ (name_of (right_coeffs()), "Glass.Harp");
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");

    // A backslash is part of a file's name here, not a folder separator.
    const auto slashed = files / "Back\\Slash.wav";
    ASSERT_TRUE (write_tone (slashed, 0.5, 220.0, { { 1.0, 1.0 }, { 2.0, 0.5 } }));
    drop (slashed);
    EXPECT_EQ (label_text ("fil_res_label"), "BACK\\SLASH");
    EXPECT_EQ (model().reso_browser->current_name, "Back\\Slash");
    // Two trainings have landed since the default set, so this undo goes from "Back\Slash" to
    // "Glass.Harp" and the next one goes on to the default. The ASSERT that follows keeps the
    // second undo from starting at the wrong place.
    model().undo_manager->undo();
    pump_messages (20);
    ASSERT_EQ (left_name(), "Glass.Harp");

    // Undo brings back the default set and its name.
    model().undo_manager->undo();
    pump_messages (20);
    EXPECT_TRUE (left_coeffs().equalsWithSameType (before));
    EXPECT_EQ (label_text ("fil_res_label"), "OVERTONES");
    keep_artefact (editor->createComponentSnapshot (editor->getLocalBounds()), "filter_page_after_undo");

    // Noise is audio and trains its strongest peaks; silence has none and gives the default set.
    const auto hiss = files / "Hiss.wav";
    ASSERT_TRUE (write_noise (hiss));
    drop (hiss);
    EXPECT_EQ (undo_name(), "Set modal resonator source");
    EXPECT_EQ (label_text ("fil_res_label"), "HISS");
    const auto quiet = files / "Quiet.wav";
    ASSERT_TRUE (write_silence (quiet));
    drop (quiet);
    // Compared with the set saved at the start of the test, so silence must give the same data as
    // the default and not merely its name.
    EXPECT_TRUE (left_coeffs().equalsWithSameType (before));
    EXPECT_EQ (label_text ("fil_res_label"), "OVERTONES");
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
}

TEST_F (FilterPage, UntrustedAudioShowsOneLineAndChangesNothing)
{
    open();
    const auto good = files / "Good.wav";
    ASSERT_TRUE (write_tone (good, 0.5, 220.0, { { 1.0, 1.0 }, { 2.3, 0.5 } }));
    // A trained bank is put in place first. If a failed load fell back to the default set, the
    // label would turn from "GOOD" to "OVERTONES"; starting from the default would hide that.
    drop (good);
    ASSERT_EQ (left_name(), "Good");
    const auto left_before = left_coeffs();
    const auto right_before = right_coeffs();
    const auto undo_before = undo_name();

    WavBytes truncated;
    for (int i = 0; i < 4096; ++i)
        truncated.samples.add (std::sin ((float) i * 0.05f) * 0.5f);
    truncated.rate = 48000.0;
    // The header claims 48000 * 2 * 4 = 384000 bytes, while only 4096 samples are written; even at
    // four bytes each these would come to 16384.
    truncated.claimed_data_bytes = 48000 * 2 * 4;

    WavBytes absurd_rate;
    absurd_rate.samples = truncated.samples;
    // Valid samples at a rate of 3 Hz, so the rate is the one thing that can make this file fail.
    absurd_rate.rate = 3.0;

    WavBytes no_samples;
    no_samples.rate = 48000.0;

    const auto empty_file = files / "empty.wav";
    ASSERT_TRUE (empty_file.replaceWithData ("", 0));
    const auto no_samples_file = files / "nosamples.wav";
    ASSERT_TRUE (no_samples.write (no_samples_file));
    const auto truncated_file = files / "truncated.wav";
    ASSERT_TRUE (truncated.write (truncated_file));
    const auto rate_file = files / "rate.wav";
    ASSERT_TRUE (absurd_rate.write (rate_file));
    const auto huge_file = files / "huge.wav";
    ASSERT_TRUE (write_ten_gigabyte_claim (huge_file));
    const auto garbage_file = files / "garbage.wav";
    // Begins with the letters of a RIFF header but has none of the structure, so a look at the
    // first four bytes is not enough to refuse it.
    ASSERT_TRUE (garbage_file.replaceWithText ("RIFF this is not a wave file at all"));

    for (const auto& file : { empty_file, no_samples_file, truncated_file, rate_file, huge_file, garbage_file })
    {
        SCOPED_TRACE (file.getFileName());
        errors.clear();
        EXPECT_FALSE (page->load_resonator_file (file));
        drop (file);
        // One error comes from the direct load and one from the drop, so neither route may stay
        // silent or report twice.
        EXPECT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors[0].contains (file.getFileName())) << errors[0];
        EXPECT_TRUE (left_coeffs().equalsWithSameType (left_before));
        EXPECT_TRUE (right_coeffs().equalsWithSameType (right_before));
        EXPECT_EQ (undo_name(), undo_before);
        EXPECT_EQ (label_text ("fil_res_label"), "GOOD");
        EXPECT_EQ (model().reso_browser->current_name, "Good");
    }
}

//==============================================================================
TEST_F (FilterPage, TheMenuListsTheFactoryAudioFilesThenOvertones)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> fill;
        const char* expected;
    };
    // An empty folder gives a menu without rows, while a folder holding only other files still
    // offers OVERTONES. In the last case "Bell 9" comes before "Bell 10", so numbers are ordered
    // by value and not by character; the text file, the hidden file and the one in a subfolder are
    // left out.
    const Case cases[] = {
        { "empty", [] (const juce::File&) {}, "" },
        { "only other files", [] (const juce::File& folder) {
              folder.getChildFile ("Read me.txt").replaceWithText ("x");
              write_png (folder.getChildFile ("cover.png"));
          }, "OVERTONES" },
        { "audio and others", [] (const juce::File& folder) {
              write_tone (folder.getChildFile ("Bell 10.wav"), 0.3, 220.0, { { 1.0, 1.0 } });
              write_tone (folder.getChildFile ("Bell 9.wav"), 0.3, 220.0, { { 1.0, 1.0 } });
              folder.getChildFile ("Read me.txt").replaceWithText ("x");
              folder.getChildFile (".hidden.wav").replaceWithText ("x");
              write_tone (folder.getChildFile ("Deep").getChildFile ("Nested.wav"), 0.3, 220.0, { { 1.0, 1.0 } });
          }, "BELL 9,BELL 10,--,OVERTONES" },
    };

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the files of the case before. The editor stays open throughout, so the menu has
        // to read the folder again at each click to give the expected rows.
        resonators().deleteRecursively();
        resonators().createDirectory();
        c.fill (resonators());
        const auto shown_before = menus_shown;
        click ("fil_res_label");
        wait_for_job(); // the folder is listed as the model's job
        EXPECT_EQ (menus_shown, shown_before + 1);
        EXPECT_EQ (texts_of (rows_of (shown_menu)), c.expected);
    }
    EXPECT_GE (log.count_containing ("Show Reso select menu"), 3);

    // An item loads its file and lists its folder; OVERTONES goes back to the default set.
    auto rows = rows_of (shown_menu);
    // These are the rows of the last case: 0 is BELL 9, 1 is BELL 10, 2 is the separator and 3 is
    // OVERTONES. The indices used below depend on that order.
    ASSERT_EQ (rows.size(), 4u);
    rows[1].action();
    wait_for_job();
    EXPECT_EQ (left_name(), "Bell 10");
    EXPECT_EQ (label_text ("fil_res_label"), "BELL 10");
    EXPECT_EQ (model().reso_browser->current_folder, resonators().getFullPathName());
    rows[3].action();
    // No wait for a job here, unlike after the file's row: the default set needs no file and has
    // to be in place when the action returns.
    EXPECT_EQ (left_name(), "OVERTONES");
    EXPECT_EQ (label_text ("fil_res_label"), "OVERTONES");
    EXPECT_EQ (undo_name(), "Set modal resonator source");
}

// The menu ticks the body the voices play, and only that one, as it changes.
TEST_F (FilterPage, TheMenuTicksTheCurrentBody)
{
    for (const auto* name : { "Bell 9.wav", "Bell 10.wav" })
        ASSERT_TRUE (write_tone (resonators().getChildFile (name), 0.3, 220.0, { { 1.0, 1.0 } }));
    open();
    // Returns the ticked rows' texts, joined by commas, so a second tick would show in the
    // comparison. After a choice the menu is opened again, because the rows at hand were built
    // before the body changed. An empty function just reads the menu as it stands.
    const auto ticked_after = [&] (std::function<void (std::vector<test::MenuRow>&)> choose) {
        click ("fil_res_label");
        wait_for_job();
        auto rows = rows_of (shown_menu);
        if (choose)
        {
            choose (rows);
            wait_for_job();
            click ("fil_res_label");
            wait_for_job();
            rows = rows_of (shown_menu);
        }
        juce::StringArray ticked;
        for (const auto& row : rows)
            if (row.ticked)
                ticked.add (row.text);
        return ticked.joinIntoString (",");
    };

    // The calls build on one another: a body chosen in one is the one that must have lost its tick
    // in the next.
    EXPECT_EQ (ticked_after ({}), "OVERTONES");
    EXPECT_EQ (ticked_after ([] (auto& rows) { rows[1].action(); }), "BELL 10");
    EXPECT_EQ (ticked_after ([] (auto& rows) { rows[0].action(); }), "BELL 9");
    EXPECT_EQ (ticked_after ([] (auto& rows) { rows[3].action(); }), "OVERTONES");
}

TEST_F (FilterPage, TheMenusListingRunsAsTheModelsJobAndIsRefusedWhileAnotherRuns)
{
    ASSERT_TRUE (write_tone (resonators().getChildFile ("Bell.wav"), 0.3, 220.0, { { 1.0, 1.0 } }));
    open();

    // The listing's answer lands on the message thread: nothing shows before the loop runs it.
    page->show_resonator_menu();
    EXPECT_TRUE (model().jobs.is_running());
    EXPECT_EQ (model().jobs.get_name(), "reading the resonator list");
    // Even if the worker has finished reading by now, its answer waits for the message loop, which
    // has not run since the call.
    EXPECT_EQ (menus_shown, 0);
    wait_for_job();
    ASSERT_EQ (menus_shown, 1);
    EXPECT_EQ (texts_of (rows_of (shown_menu)), "BELL,--,OVERTONES");

    // While another job runs, a request shows why it is refused and lists nothing.
    std::atomic<bool> release { false };
    std::atomic<int> runs { 0 };
    // A job that stays busy until the test releases it, or until keep_going tells it to stop. It
    // returns an empty function, so it leaves nothing to do on the message thread.
    ASSERT_TRUE (model().jobs.start ("training Long.wav", [&] (const BackgroundJob::KeepGoing& keep_going) {
        ++runs;
        while (! release.load() && keep_going (0.5))
            juce::Thread::sleep (1);
        return std::function<void()>();
    }));
    errors.clear();
    page->show_resonator_menu();
    // Compares the whole list, so the refusal must be the only error, and it must name the job
    // that is in the way.
    EXPECT_EQ (errors, juce::StringArray (SampleLoading::busy_text ("training Long.wav")));
    release = true;
    // The job holds references to the two atomics of this test, so it has to end before they go
    // out of scope.
    wait_for_job();
    pump_messages (20);
    EXPECT_EQ (menus_shown, 1);
    EXPECT_EQ (runs.load(), 1);
}

TEST_F (FilterPage, PreviousAndNextSkipFilesThatFailAndStopAfterOnePass)
{
    const auto folder = files.folder.getChildFile ("Resos");
    ASSERT_TRUE (write_tone (folder.getChildFile ("A First.wav"), 0.3, 220.0, { { 1.0, 1.0 }, { 2.5, 0.5 } }));
    ASSERT_TRUE (folder.getChildFile ("B Broken.wav").replaceWithText ("RIFF broken"));
    ASSERT_TRUE (write_tone (folder.getChildFile ("C Last.wav"), 0.3, 220.0, { { 1.0, 1.0 }, { 3.5, 0.5 } }));
    open();
    model().reso_browser->open_folder (folder.getFullPathName());

    struct Case
    {
        FilterUix::Step direction;
        const char* from;
        const char* loaded;
    };
    // "B Broken" lies between the two good files, so a step from "A First" to "C Last" has to pass
    // over it. From a name not in the folder, next begins at the first file and previous at the
    // last. The final case wraps from the end to the start, which leaves "A First" current for the
    // button presses below.
    const Case cases[] = {
        { FilterUix::Step::next, "Not Listed", "A First" }, { FilterUix::Step::previous, "Not Listed", "C Last" },
        { FilterUix::Step::next, "A First", "C Last" },     { FilterUix::Step::previous, "C Last", "A First" },
        { FilterUix::Step::next, "C Last", "A First" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.direction == FilterUix::Step::next ? " next" : " previous"));
        // The name to step from is handed in, so a case does not depend on what the one before it
        // loaded.
        page->step_resonator (c.direction, c.from);
        wait_for_job();
        EXPECT_EQ (left_name(), c.loaded);
        EXPECT_EQ (model().reso_browser->current_name, c.loaded);
        EXPECT_EQ (label_text ("fil_res_label"), juce::String (c.loaded).toUpperCase());
    }

    // The buttons step from the browser's current name.
    press ("reso_next");
    EXPECT_EQ (left_name(), "C Last");
    press ("reso_prev");
    EXPECT_EQ (left_name(), "A First");

    // A folder where nothing loads: one pass, then the step ends with nothing changed.
    const auto broken = files.folder.getChildFile ("Broken");
    ASSERT_TRUE (broken.createDirectory());
    for (const auto* name : { "One.wav", "Two.wav", "Three.wav" })
        ASSERT_TRUE (broken.getChildFile (name).replaceWithText ("RIFF broken"));
    model().reso_browser->open_folder (broken.getFullPathName());
    const auto before = left_coeffs();
    for (const auto direction : { FilterUix::Step::next, FilterUix::Step::previous })
    {
        errors.clear();
        page->step_resonator (direction, "Two");
        wait_for_job();
        // Three errors for three files show that the pass wraps and takes in "Two", the file it
        // started from. Two errors would mean the start was left out, and more than three that a
        // file was tried again.
        EXPECT_EQ (errors.size(), 3) << "each file tried once: " << errors.joinIntoString ("\n");
        EXPECT_TRUE (left_coeffs().equalsWithSameType (before));
    }
}

TEST_F (FilterPage, ResetAndTheMenusResetKeepTheSectionSwitchAndReturnToOvertones)
{
    open();
    const auto tone = files / "Plate.wav";
    ASSERT_TRUE (write_tone (tone, 0.5, 220.0, { { 1.0, 1.0 }, { 2.2, 0.5 } }));

    // A text that is not in the menu gives an empty row, whose missing action the caller checks
    // for before running it.
    auto find_row = [] (const juce::PopupMenu& menu, const juce::String& text) {
        for (const auto& row : rows_of (menu))
            if (row.text == text)
                return row;
        return MenuRow {};
    };

    for (const bool through_menu : { false, true })
    {
        SCOPED_TRACE (through_menu ? "RESET TO DEFAULTS" : "fil_reset");
        // Repeated in both rounds because the reset at the end of the first one removes the
        // trained bank.
        drop (tone);
        ASSERT_EQ (label_text ("fil_res_label"), "PLATE");
        set01 ("fil_on", 0.0f);
        // One minus the default puts the switch on the opposite side whatever its default is, so
        // the reset has a real change to undo.
        set01 ("fil_drive_on", 1.0f - param ("fil_drive_on")->def.default01);

        if (through_menu)
        {
            click ("fil_burger");
            EXPECT_EQ (shown_target, widget ("fil_burger"));
            auto rows = rows_of (shown_menu);
            ASSERT_FALSE (rows.empty());
            // Cuts the joined texts at the first comma, which leaves the first row alone to be
            // compared.
            EXPECT_EQ (texts_of (rows).upToFirstOccurrenceOf (",", false, false), "SUBPRESETS FOR FILTER");
            auto row = find_row (shown_menu, "RESET TO DEFAULTS");
            ASSERT_TRUE (row.action != nullptr);
            row.action();
        }
        else
        {
            press ("fil_reset");
        }
        pump_messages (20);

        EXPECT_FALSE (on ("fil_on")) << "the section switch is kept";
        EXPECT_FLOAT_EQ (value01 ("fil_drive_on"), param ("fil_drive_on")->def.default01);
        EXPECT_EQ (left_name(), "OVERTONES");
        EXPECT_EQ (name_of (right_coeffs()), "OVERTONES");
        EXPECT_EQ (label_text ("fil_res_label"), "OVERTONES");
    }
}

TEST_F (FilterPage, HoldingTheDiceRandomisesFourTimesASecondInOneStep)
{
    open();
    const auto tone = files / "Plate.wav";
    ASSERT_TRUE (write_tone (tone, 0.5, 220.0, { { 1.0, 1.0 }, { 2.2, 0.5 } }));
    drop (tone);
    const auto coeffs_before = left_coeffs();
    set01 ("fil_on", 1.0f);

    bool held = true;
    // The page asks this seam for the mouse buttons. The flag lets the test pretend that the left
    // button is down and later let go, with no real mouse involved.
    UixBase::input_seam().modifiers = [&held] {
        return held ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    };
    // A fixed seed gives the same random values on each run, so a tick expected to change
    // something cannot fail by chance on one run and pass on the next.
    UixBase::page_random().setSeed (62);

    // A release before the first tick changes nothing.
    auto values = filter_values();
    const auto undo_before = undo_name();
    press ("fil_random");
    release ("fil_random");
    // Ticks are called by hand, so the counts below follow the number of calls and not the clock.
    page->timerCallback();
    EXPECT_EQ (filter_values(), values);
    EXPECT_EQ (undo_name(), undo_before);

    // Twenty ticks (a second) while held: changes at the 1st, 6th, 11th and 16th, with the button
    // greyed for those ticks only.
    press ("fil_random");
    int changes = 0;
    for (int tick = 1; tick <= 20; ++tick)
    {
        page->timerCallback();
        const auto now = filter_values();
        const bool changed = now != values;
        changes += changed ? 1 : 0;
        EXPECT_EQ (greyed ("fil_random"), tick % 5 == 1) << tick;
        // The remainder is 1 at ticks 1, 6, 11 and 16. With twenty ticks to a second, five of them
        // are 250 ms, which gives the four changes a second.
        EXPECT_EQ (changed, tick % 5 == 1) << tick;
        EXPECT_TRUE (on ("fil_on"));
        // Each tick is compared with the one before it, not with the start, so a tick that leaves
        // the values alone counts as unchanged even after earlier changes.
        values = now;
    }
    release ("fil_random");
    held = false;
    EXPECT_EQ (changes, 4);
    model().get_state_tree();
    EXPECT_EQ (undo_name(), "Randomize filter parameters");
    // The dice moves parameters only; the trained bank has to come through untouched.
    EXPECT_TRUE (left_coeffs().equalsWithSameType (coeffs_before));

    // Without a button down the next tick ends the hold.
    press ("fil_random");
    page->timerCallback();
    // Taken after the first tick, not before it. The button already reads as up, so that tick ends
    // the hold and the ten after it must change nothing.
    values = filter_values();
    for (int tick = 0; tick < 10; ++tick)
        page->timerCallback();
    EXPECT_EQ (filter_values(), values);
    EXPECT_FALSE (page->filter_random_held);
    release ("fil_random");
}

/** The label follows coefficient changes while an audio thread renders the instrument; the
    message thread never waits for it. Meant for ThreadSanitizer as much as for the normal run. */
TEST_F (FilterPage, TheLabelFollowsTheBanksWhileAnAudioThreadRenders)
{
    open();
    const auto one = files / "One.wav";
    const auto two = files / "Two.wav";
    ASSERT_TRUE (write_tone (one, 0.3, 220.0, { { 1.0, 1.0 }, { 2.5, 0.5 } }));
    ASSERT_TRUE (write_tone (two, 0.3, 220.0, { { 1.0, 1.0 }, { 3.5, 0.5 } }));
    set01 ("fil_on", 1.0f);
    set01 ("fil_res_on", 1.0f);

    // Has to come before the thread starts, because processBlock() runs there with the rate and
    // block size given here.
    processor->prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
        while (running)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            // The note goes out in the first block alone. Clearing afterwards keeps it from being
            // sent again, so it stays held through the remaining blocks.
            midi.clear();
            ++blocks;
            std::this_thread::yield();
        }
    });
    // Joins before releasing the resources, so no block is being rendered when they go. The early
    // failure below needs it too: destroying a std::thread that was not joined ends the whole
    // program.
    const auto stop_audio = [&] {
        running = false;
        audio.join();
        processor->releaseResources();
    };
    // The loads overlap the audio thread's blocks: a busy machine may start the thread late.
    if (! test::pump_until ([&] { return blocks.load() > 0; }, 10000))
    {
        stop_audio();
        FAIL() << "waited " << 10 * test::wait_scale << " s for the audio thread's first block";
    }

    double slowest_ms = 0.0;
    for (int round = 0; round < 12; ++round)
    {
        // Twelve rounds run through a cycle of three: load "One", load "Two", reset to the
        // default. Each round therefore changes the body while blocks are being rendered.
        const auto& file = round % 3 == 0 ? one : two;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (round % 3 == 2)
            page->reset_resonator();
        else
            ASSERT_TRUE (page->load_resonator_file (file));
        // Called directly so that the label can be checked at once, without waiting for the page
        // to refresh it by itself.
        page->refresh_resonator_name();
        slowest_ms = std::max (slowest_ms, juce::Time::getMillisecondCounterHiRes() - start);
        EXPECT_EQ (label_text ("fil_res_label"), left_name().toUpperCase());
        pump_messages (10);
    }

    stop_audio();
    // Five seconds for the slowest change is a wide limit: it catches a message thread that gets
    // stuck behind the audio thread, not a small slowdown.
    EXPECT_LT (slowest_ms, 5000.0);
}

// A training runs as the model's job: the resonator label shows its progress meanwhile, and
// closing the editor before it ends is safe: the banks still land in the state.
TEST_F (FilterPage, ATrainingShowsItsProgressAndSurvivesTheEditorClosing)
{
    open();
    const auto tone = files / "Gong.wav";
    ASSERT_TRUE (write_tone (tone, 2.0, 220.0, { { 1.0, 1.0 }, { 2.7, 0.5 } }));

    // Goes to the zone directly because drop() would wait for the training to end, and this test
    // needs to look while it runs.
    drop_zone()->filesDropped (juce::StringArray (tone.getFullPathName()), 1, 1);
    ASSERT_TRUE (model().jobs.is_running());
    // Called by hand, since the message loop has not run since the drop and no tick has updated
    // the label yet.
    page->show_job_progress();
    EXPECT_TRUE (label_text ("fil_res_label").startsWith ("TRAINING ")) << label_text ("fil_res_label");

    // Destroys the page that started the training. The model belongs to the processor, which
    // stays, so the job can still deliver its banks there.
    close();
    ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
        << "waited for the training to end after the editor closed";
    EXPECT_EQ (left_name(), "Gong");
}
