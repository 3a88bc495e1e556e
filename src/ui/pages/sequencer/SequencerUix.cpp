/*
 * Binds the sequencer page's named widgets to the sequencer's parameters and keeps the two in
 * step. link_model subscribes to parameter changes, link_widgets looks up widgets and attaches the
 * mouse actions, and the sync methods push the present state into the panel. A timer refreshes the
 * tempo and drives the randomise buttons: press_hold opens an undo transaction, tick_hold
 * randomises repeatedly while the button is held, and release_hold closes the transaction. The
 * lanes fall into two groups, four drawn together by one shared widget and the others by a step
 * modifier of their own, and the lane methods branch on that.
 */
#include "ui/pages/sequencer/SequencerUix.h"
#include "params/ParamIds.h"

#include "engine/seq/Sequencer.h"
#include "model/SectionHelper.h"
#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/pages/sequencer/SequencerStepModifierWidget.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/TextLabel.h"

#include <cmath>

namespace tessaron
{

namespace
{
const juce::String section_name ("SEQ");
} // namespace

SequencerUix::SequencerUix (PluginUi& editor_ui, TheModel& the_model, UiKit* page_kit)
    : TheUixBase (editor_ui, the_model),
      kit (page_kit),
      sequencer (the_model.get_sequencer())
{
    // Creates the entries before the timer walks them; link_widgets later fills in just the
    // button.
    for (const auto& lane : sequencer_lane_names())
        lane_holds[lane] = Hold {};

    sync_param = get_param (param_ids::seq_sync_bpm);
    tempo_param = get_param (param_ids::seq_bpm);
    link_model();
    startTimer (50);
}

SequencerUix::~SequencerUix()
{
    // Ticks end before the holds are released below, so nothing can randomise after its undo step
    // has been closed.
    stopTimer();
    Receiver::disconnect();

    // A hold cut short by the page's end still closes its undo step.
    for (auto& [lane, hold] : lane_holds)
        release_hold (hold);
    release_hold (seq_hold);
}

UiKit& SequencerUix::get_kit()
{
    // A kit passed to the constructor takes precedence over that of the base class, and all
    // component lookups by way of get_kit follow it.
    return kit != nullptr ? *kit : TheUixBase::get_kit();
}

const juce::StringArray& SequencerUix::seq_random_excluded_ids()
{
    // The parameters that randomising the whole section leaves alone: on/off, tempo sync and
    // tempo, step timing and retrigger mode.
    static const juce::StringArray ids { param_ids::seq_on,          param_ids::seq_sync_bpm, param_ids::seq_bpm,
                                         param_ids::seq_tuplet_type, param_ids::seq_step_dur, param_ids::seq_retrig_mode };
    return ids;
}

//==============================================================================
void SequencerUix::link_model()
{
    // The callbacks below use sequencer without testing it again and rely on this return.
    if (sequencer == nullptr || editor == nullptr)
        return;

    watch_param_changes (*editor, *this, sequencer->seq_sync_bpm, [this] { update_tempo_display(); });
    watch_param_changes (*editor, *this, sequencer->seq_retrig_mode, [this] { update_hold_greying(); });

    for (const auto& lane : sequencer_lane_names())
        if (auto length = sequencer->get_lane_size_param (lane))
            watch_param_changes (*editor, *this, length, [this, lane] { on_lane_length_changed (lane); });

    watch_param_changes (*editor, *this, sequencer->seq_seq_size_step, [this] {
        // The size widgets get their new maximum first, then the lanes are recoloured, as the step
        // count also decides which steps are active.
        set_step_count (sequencer->get_step_count());
        refresh_all_lanes();
    });

    // Whether a step is on and may play colours every lane.
    for (const auto* lane : { "state", "probability" })
        for (const auto& step : sequencer->get_lane_values (lane))
            watch_param_changes (*editor, *this, step, [this] { refresh_all_lanes(); });
}

void SequencerUix::link_widgets()
{
    // A missing parameter is reported and the page carries on; the tempo display tests both
    // pointers before use.
    if (sync_param == nullptr)
        report_miss (267, param_ids::seq_sync_bpm);
    if (tempo_param == nullptr)
        report_miss (297, param_ids::seq_bpm);
    tempo_label = find ("bpm");
    tempo_tabs = find ("bpm_detail_tabs");
    seq_hold.button = find ("seq_random");
    for (const auto& lane : sequencer_lane_names())
        lane_holds[lane].button = find ("rnd_" + lane);

    on_mouse_down ("seq_burger",
                   [this] { show_section_menu_keeping (section_name, find ("seq_burger"), { param_ids::seq_on }); });
    on_mouse_down ("seq_next", [this] {
        if (sections != nullptr)
            sections->load_next_sub_preset (section_name, [] (const juce::String&) {});
    });
    on_mouse_down ("seq_prev", [this] {
        if (sections != nullptr)
            sections->load_prev_sub_preset (section_name, [] (const juce::String&) {});
    });
    // Press and release work as a pair on the same Hold; the randomising itself happens in the
    // timer while it is held.
    on_mouse_down ("seq_random", [this] { press_hold (seq_hold, "Randomize sequencer parameters"); });
    on_mouse_up ("seq_random", [this] { release_hold (seq_hold); });
    on_mouse_down ("seq_reset", [this] {
        if (sections != nullptr)
            sections->reset_section (section_name, [] (const juce::String&) {}, { param_ids::seq_on });
    });

    for (const auto& lane : sequencer_lane_names())
    {
        on_mouse_down ("rnd_" + lane, [this, lane] { press_hold (lane_holds[lane], "Randomize step parameters: " + lane); });
        on_mouse_up ("rnd_" + lane, [this, lane] { release_hold (lane_holds[lane]); });
    }

    on_mouse_down ("bpm_txt", [this] { on_tempo_clicked(); });
    on_mouse_down ("bpm", [this] { on_tempo_clicked(); });

    for (const auto& lane : sequencer_lane_names())
    {
        on_mouse_down ("reset_" + lane, [this, lane] {
            // reset_lane writes many parameters and opens no transaction itself, so this pair
            // turns the whole lane reset into one undo step.
            begin_undo_transaction ("reset step seq values (" + lane + ")");
            reset_lane (lane);
            end_undo_transaction();
        });
    }
}

void SequencerUix::sync_widgets()
{
    sync_panel_widgets();

    // The audio thread owns the running counter: it takes the request at its next sub-block.
    if (is_hold_mode())
        sequencer->request_counter_reset();
}

void SequencerUix::sync_panel_widgets()
{
    update_tempo_display();

    if (sequencer != nullptr)
    {
        set_step_count (sequencer->get_step_count());
        for (const auto& lane : sequencer_lane_names())
            apply_lane_length (lane, sequencer->get_lane_length (lane));
    }

    // Without a sequencer this passes false, so the rate controls are left enabled.
    grey_rate_controls (is_hold_mode());
}

//==============================================================================
template <typename Randomise>
void SequencerUix::tick_hold (Hold& hold, Randomise&& randomise)
{
    auto* button = as_layoutable (hold.button.getComponent());
    // Done before the test for held, so the grey of the last randomising tick is also cleared
    // after the button has been released. The button thus blinks for one tick per pass.
    if (button != nullptr)
        button->set_greyed_out (false);

    if (! hold.held)
        return;

    // press_hold sets the counter to 0, so the first tick randomises at once. After that it
    // happens every hold_repeat_ticks ticks of 50 ms; a value of 4 would mean every 200 ms.
    if (--hold.counter <= 0)
    {
        if (button != nullptr)
            button->set_greyed_out (true);
        randomise();
        hold.counter = hold_repeat_ticks;
    }

    // A release the button never reported (the pointer left it) still ends the hold.
    if (! current_modifiers().isAnyMouseButtonDown())
        release_hold (hold);
}

void SequencerUix::timerCallback()
{
    update_tempo_display();

    // name = lane copies the key into the lambda, because C++17 does not allow a structured
    // binding to be captured by its own name.
    for (auto& [lane, hold] : lane_holds)
        tick_hold (hold, [this, name = lane] { randomize_lane (name); });

    tick_hold (seq_hold, [this] { randomize_section (section_name, seq_random_excluded_ids()); });
}

void SequencerUix::press_hold (Hold& hold, const juce::String& undo_name)
{
    // A press before the previous hold ended closes that hold's step first.
    release_hold (hold);

    begin_undo_transaction (undo_name);
    hold.transaction_open = true;
    hold.held = true;
    // Makes the next tick randomise without first waiting out the repeat interval.
    hold.counter = 0;
}

// Can be called any number of times, which the button release, the timer, the next press and the
// destructor rely on: transaction_open lets one end_undo_transaction through for each begin.
void SequencerUix::release_hold (Hold& hold)
{
    if (hold.transaction_open)
    {
        hold.transaction_open = false;
        end_undo_transaction();
    }

    hold.held = false;
}

void SequencerUix::randomize_lane (const juce::String& lane)
{
    if (sequencer == nullptr)
        return;

    const float amount = randomize_amount();
    auto& random = page_random();

    for (const auto& step : sequencer->get_lane_values (lane))
    {
        const float r = juce::jmin (random.nextFloat(), 0.9999999f);
        // Each step has a chance of one in five per pass, so a 16-step lane changes about three
        // steps at a time and keeps drifting while the button is held.
        if (r < 0.2f && step != nullptr)
            step->randomize (amount, random);
    }
}

void SequencerUix::reset_lane (const juce::String& lane)
{
    if (sequencer == nullptr)
        return;

    for (const auto& step : sequencer->get_lane_values (lane))
    {
        if (step == nullptr)
            continue;

        step->value->begin_gesture();
        // The default is stored normalised, so it goes in without conversion. The write sits
        // inside a gesture of its own for each step.
        step->value->set_value01_now (step->def.default01);
        step->value->end_gesture();
    }

    // The lane's length becomes the step count.
    if (auto length = sequencer->get_lane_size_param (lane))
    {
        const int choices = length->def.get_num_choices();
        // With a single choice the division below would be by zero.
        if (choices > 1)
        {
            const int count = juce::jmin (sequencer->get_step_count(), Sequencer::max_steps);
            length->value->begin_gesture();
            // The choices run from the longest length down, so the index is max_steps minus the
            // count. With max_steps 16, 16 choices and a count of 12, index 4 gives 4 / 15 =
            // 0.267. The limit on count keeps the index from going negative.
            length->value->set_value01_now ((float) (Sequencer::max_steps - count) / (float) (choices - 1));
            length->value->end_gesture();
        }
    }
}

//==============================================================================
void SequencerUix::update_tempo_display()
{
    const bool synced = sync_param != nullptr && sync_param->get_value01() > 0.5f;
    // The host's tempo is shown while synced, otherwise the page's own parameter; with neither at
    // hand the tempo is 0.
    const float tempo = synced && model != nullptr ? (float) model->get_host_bpm()
                                                   : (tempo_param != nullptr ? tempo_param->value->get_value() : 0.0f);

    // Remembered only once shown: a panel built later shows the tempo of that moment.
    auto* label = dynamic_cast<TextLabel*> (tempo_label.getComponent());
    if (label != nullptr && (tempo != tempo_shown || std::isnan (tempo) || std::isnan (tempo_shown)))
    {
        tempo_shown = tempo;
        // Rounded for display, so 119.6 reads 120; a tempo that is not finite leaves the label
        // empty.
        label->set_text (std::isfinite (tempo) ? juce::String (juce::roundToInt (tempo)) : juce::String());
    }

    // Tab 1 belongs to the synced state and tab 0 to the free tempo. The comparison avoids
    // selecting the same tab again on each timer tick.
    if (auto* tabs = dynamic_cast<TabbedLayout*> (tempo_tabs.getComponent()))
        if (tabs->getCurrentTabIndex() != (synced ? 1 : 0))
            tabs->setCurrentTabIndex (synced ? 1 : 0);
}

void SequencerUix::on_tempo_clicked()
{
    // A click on the tempo switches sync off and does nothing when it is off already.
    if (! is_param_on (param_ids::seq_sync_bpm))
        return;

    set_param_normalized (param_ids::seq_sync_bpm, 0.0f);
    update_tempo_display();
}

bool SequencerUix::is_hold_mode() const
{
    return sequencer != nullptr && sequencer->get_retrig_mode() == SequencerBase::retrig_hold;
}

void SequencerUix::update_hold_greying()
{
    const bool hold = is_hold_mode();

    // The audio thread owns the running counter: it takes the request at its next sub-block.
    if (hold)
        sequencer->request_counter_reset();

    grey_rate_controls (hold);
}

void SequencerUix::grey_rate_controls (bool hold)
{
    // Greyed in hold mode and enabled in the other modes; a name the kit cannot supply as a
    // layoutable is skipped.
    for (const auto* id : { "seq_step_dur_lo", "seq_tuplet_type_lo", "seq_sync_bmp_lo" })
        if (auto* layoutable = as_layoutable (get_kit().find_component (id)))
            layoutable->set_greyed_out (hold);
}

void SequencerUix::on_lane_length_changed (const juce::String& lane)
{
    if (sequencer != nullptr)
        apply_lane_length (lane, sequencer->get_lane_length (lane));
}

void SequencerUix::apply_lane_length (const juce::String& lane, int length)
{
    if (lane != "probability" && lane != "velocity" && lane != "duration" && lane != "state")
    {
        if (auto* modifier = dynamic_cast<SequencerStepModifierWidget*> (
                get_kit().find_component ("sequencer_step_modifier_" + lane)))
        {
            // The modifier treats steps at or beyond this count as inactive and paints them
            // dimmed; their values stay as they are.
            modifier->visible_steps = length;
            modifier->repaint();
        }
        return;
    }

    // The four lanes named above share this widget, so a change to one of them recolours it as a
    // whole, and length is not passed on.
    if (auto* widget = dynamic_cast<SequencerWidget*> (get_kit().find_component ("sequencer_widget")))
        widget->update_step_colours (true);
}

void SequencerUix::refresh_lane (const juce::String& lane)
{
    if (lane != "probability" && lane != "velocity" && lane != "duration" && lane != "state")
    {
        // repaint belongs to the component base, so no cast to the modifier type is needed here.
        if (auto* modifier = get_kit().find_component ("sequencer_step_modifier_" + lane))
            modifier->repaint();
        return;
    }

    if (auto* widget = dynamic_cast<SequencerWidget*> (get_kit().find_component ("sequencer_widget")))
        widget->update_step_colours (true);
}

void SequencerUix::refresh_all_lanes()
{
    // One forced pass recolours every lane; the pitch lane's bars repaint on their own.
    refresh_lane ("pitch");
    // Any of the four shared lanes would reach the same widget, so one call serves them all.
    refresh_lane ("state");
}

void SequencerUix::set_step_count (int count)
{
    // Caps each lane's size widget at the sequencer's step count; lanes without such a widget are
    // skipped.
    for (const auto& lane : sequencer_lane_names())
        if (auto* size = dynamic_cast<SequencerStepSizeWidget*> (get_kit().find_component ("sequencer_step_size_" + lane)))
            size->set_max_value (count);
}

} // namespace tessaron
