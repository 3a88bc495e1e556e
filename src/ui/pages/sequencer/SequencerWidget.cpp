/*
 * Assembles the step-sequencer panel in two stages and then keeps its step colours in line with
 * the play positions. The constructor creates the kit and the page; build_content later fills the
 * kit with widgets, links the page to them and starts the timer. Each tick compares the lane
 * positions with last_positions and hands the lanes that moved to colour_lane, which writes colour
 * names into the widgets' slots. Resetting last_positions to -1 after a build makes a lane that
 * reports any other position count as moved, so fresh widgets get their colours.
 */
#include "ui/pages/sequencer/SequencerWidget.h"

#include "engine/seq/Sequencer.h"
#include "model/TheModel.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/sequencer/SequencerStepModifierWidget.h"
#include "ui/pages/sequencer/SequencerUix.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/buttons/TextToggleButton.h"

namespace tessaron
{

namespace
{
constexpr const char* crt_on = "seq_step_crt_on_clr";

// colour_lane uses one lane number both to index sequencer_lane_names() and to switch on these
// values, so the two orders must agree. A mismatch would write one lane's slots into another
// lane's widgets.
enum LaneNumber { lane_pitch = 0, lane_duration = 1, lane_probability = 2, lane_state = 3, lane_velocity = 4 };

/** Writes a colour name into a widget's slot; repaints when it changed. */
void set_slot (juce::Component* component, const char* key, const char* colour)
{
    if (auto* layoutable = as_layoutable (component))
        if (layoutable->set_named_string (key, colour))
            component->repaint();
}

// An inactive step keeps its off colour even when it is the current one; only an active step turns
// to crt_on while the lane stands on it.
const char* pick (bool active, bool current, const char* on, const char* off)
{
    return active ? (current ? crt_on : on) : off;
}
} // namespace

SequencerWidget::SequencerWidget (PluginUi& editor, std::shared_ptr<Sequencer> seq, Build build)
    : H_Layout (&editor, LayoutMargins {}),
      DeferredContent (editor, *this),
      kit (std::make_unique<UiKit> ("sequencer_widget")),
      sequencer (std::move (seq)),
      ui (editor)
{
    kit->add_component ("sequencer_widget", this, false);
    last_positions.fill (-1);
    create_page();

    // Comes last because build_content relies on the kit and the page set up above.
    if (build == Build::at_once)
        build_now();
}

void SequencerWidget::build_content()
{
    auto& editor = ui;
    // Without a sequencer the lanes get empty value lists and null size parameters, so the widgets
    // are created all the same.
    const auto values = [this] (const char* lane) {
        return sequencer != nullptr ? sequencer->get_lane_values (lane) : std::vector<std::shared_ptr<PluginParam>> {};
    };
    const auto size = [this] (const char* lane) {
        return sequencer != nullptr ? sequencer->get_lane_size_param (lane) : nullptr;
    };

    // These five go into the kit before build_own_kit, which builds the layout around them. The
    // pitch modifier also receives the state lane's values; the state lane has no step size widget
    // here.
    kit->add_component ("sequencer_step_modifier_pitch",
                        new SequencerStepModifierWidget (&editor, sequencer, values ("pitch"), values ("state"), size ("pitch")),
                        true);
    kit->add_component ("sequencer_step_size_probability", new SequencerStepSizeWidget (&editor, size ("probability")), true);
    kit->add_component ("sequencer_step_size_pitch", new SequencerStepSizeWidget (&editor, size ("pitch")), true);
    kit->add_component ("sequencer_step_size_velocity", new SequencerStepSizeWidget (&editor, size ("velocity")), true);
    kit->add_component ("sequencer_step_size_duration", new SequencerStepSizeWidget (&editor, size ("duration")), true);

    build_own_kit (*kit, *this);

    if (auto model = get_the_model (editor))
        kit->bind_syncables (juce::ValueTree(), model->param_registry);

    on_kit_built_widgets();
    last_positions.fill (-1);

    if (page != nullptr)
    {
        // The page looks its widgets up by id, so linking has to wait until the kit is filled.
        page->link_widgets();
        // The page synced the model when it was made; the widgets take what it holds now.
        page->sync_panel_widgets();
    }

    // Later builds of the kit (a new layout text) bind and sync again.
    kit->_on_build_end.connect (this, [this] { on_kit_built(); });
    // Started here and not in the constructor, so a panel that was never built does no colouring
    // ticks.
    startTimer (50);

    // Built into a panel the editor has already laid out.
    resized();
}

// The order matters: ticks and signal handlers that use this object stop first, then the page goes
// before the kit, because it holds the kit as a raw pointer.
SequencerWidget::~SequencerWidget()
{
    stopTimer();
    Receiver::disconnect();
    page.reset();
    sequencer.reset();
    kit.reset();
}

// Three naming schemes are in use. Step 3 gives "tb_mod_state_step_3" for state,
// "seq_mod_pitch_step_3_lo" for pitch and "slider_mod_velocity_step_3" for velocity.
juce::String SequencerWidget::step_widget_id (const juce::String& lane, int n)
{
    if (lane == "state")
        return "tb_mod_state_step_" + juce::String (n);
    if (lane == "pitch")
        return "seq_mod_pitch_step_" + juce::String (n) + "_lo";
    return "slider_mod_" + lane + "_step_" + juce::String (n);
}

void SequencerWidget::on_kit_built_widgets()
{
    // The pitch lane is edited by its step modifier: its sixteen sliders stay hidden and only
    // carry the parameters' values and selection.
    for (const auto& lane : sequencer_lane_names())
    {
        // Lanes are skipped by name, so a lane added to sequencer_lane_names() would be handled
        // like pitch and would need a slider for every step in the kit.
        if (lane == "state" || lane == "probability" || lane == "velocity" || lane == "duration")
            continue;

        std::vector<LabeledSlider*> sliders;
        for (int n = 1; n <= Sequencer::max_steps; ++n)
        {
            sliders.push_back (kit->get_or_fail<LabeledSlider> ("slider_mod_" + lane + "_step_" + juce::String (n)));
            if (auto* hidden = kit->find_component ("seq_mod_" + lane + "_step_" + juce::String (n) + "_lo"))
                hidden->setVisible (false);
        }

        if (auto* modifier = dynamic_cast<SequencerStepModifierWidget*> (kit->find_component ("sequencer_step_modifier_" + lane)))
        {
            // The list holds raw pointers to this build's sliders; on_kit_built runs this method
            // again, so the modifier gets a new list after a later build.
            modifier->set_hidden_sliders (sliders);
            if (auto lane_modifier = sequencer != nullptr ? sequencer->find_modifier (lane) : nullptr)
                modifier->set_value_to_text (lane_modifier->value_to_text);
        }
    }
}

// Leaves page null when there is no model, which is why the callers test it. link_widgets is not
// called here, as the kit may still be empty; build_content does that.
void SequencerWidget::create_page()
{
    auto model = get_the_model (ui);
    page.reset();
    if (model == nullptr)
        return;

    page = std::make_shared<SequencerUix> (ui, *model, kit.get());
    page->link_state();
    page->link_signals();
    page->sync_widgets();
}

void SequencerWidget::on_kit_built()
{
    if (auto model = get_the_model (ui))
        kit->bind_syncables (juce::ValueTree(), model->param_registry);

    on_kit_built_widgets();
    // A lane standing on step index 5 now differs from -1, so the next tick colours the new
    // widgets although the lane has not moved.
    last_positions.fill (-1);

    if (page != nullptr)
        page->sync_widgets();
}

void SequencerWidget::update_step_colours (bool force)
{
    // Nothing to colour before the panel is built; its first pass colours every lane.
    if (sequencer == nullptr || ! is_built())
        return;

    for (int lane = 0; lane < num_lanes; ++lane)
    {
        // Read once and passed on, so the remembered position is the one that was drawn even if a
        // second read would give another step.
        const int position = sequencer->get_lane_position (lane);
        if (position == last_positions[(size_t) lane] && ! force)
            continue;

        last_positions[(size_t) lane] = position;
        colour_lane (lane, position);
    }
}

// Rewrites every step, not just the old and the new position, because switches, probabilities,
// step count and length may have changed too. Such a change alone starts no pass: the tick
// compares positions only, so it shows when the lane next moves or on a forced call.
void SequencerWidget::colour_lane (int lane, int position)
{
    ++lanes_coloured;
    const auto& name = sequencer_lane_names()[lane];

    if (auto* modifier = dynamic_cast<SequencerStepModifierWidget*> (kit->find_component ("sequencer_step_modifier_" + name)))
    {
        modifier->current_step = position;
        modifier->repaint();
    }

    const int count = sequencer->get_step_count();
    const int length = sequencer->get_lane_length (lane);

    for (int i = 0; i < Sequencer::max_steps; ++i)
    {
        const int n = i + 1;
        const bool on = sequencer->get_step_on (i);
        const auto& prob_param = sequencer->seq_prob[(size_t) i];
        // A step counts as able to play unless its modulated probability is zero or below; a
        // missing parameter counts as able.
        const bool prob = prob_param == nullptr || prob_param->get_modulated_value01() > 0.0f;
        const bool current = i == position;
        // The shorter limit wins: with a step count of 12 and a lane length of 5, only indices 0
        // to 4 are within.
        const bool within = i < count && i < length;
        auto* widget = kit->find_component (step_widget_id (name, n));

        switch (lane)
        {
            case lane_state:
                if (widget == nullptr)
                    UiKit::report_failed_lookup (step_widget_id (name, n));
                // This lane looks at the step count and the probability only; its own length and
                // the step's switch do not affect the colour.
                set_slot (widget, "on_clr", pick (i < count && prob, current, "seq_step_clr_on", "seq_step_clr_off"));
                break;

            case lane_probability:
            {
                // Probability itself is left out here, so a switched-on step at zero probability
                // keeps its active colours in this lane.
                const bool active = within && on;
                set_slot (widget, "bar_clr", pick (active, current, "seq_prob_clr_on", "seq_prob_clr_off"));
                set_slot (widget, "selected_clr", pick (active, current, "seq_prob_clr_on", "seq_prob_clr_off"));
                set_slot (widget, "grab_clr", pick (active, current, "seq_prob_grab_clr_on", "seq_prob_grab_clr_off"));
                break;
            }

            case lane_velocity:
            {
                const bool active = within && on && prob;
                set_slot (widget, "grab_clr", pick (active, current, "seq_vel_grab_clr_on", "seq_vel_grab_clr_off"));
                // The orb has no colour for the current step, so it bypasses pick.
                set_slot (widget, "orb_clr", active ? "seq_vel_orb_clr_on" : "seq_vel_orb_clr_off");
                set_slot (widget, "orb_diff_clr", pick (active, current, "seq_vel_orb_diff_clr_on", "seq_vel_orb_diff_clr_off"));
                break;
            }

            case lane_duration:
            {
                const bool active = within && on && prob;
                set_slot (widget, "bar_clr", pick (active, current, "seq_gate_bar_clr_on", "seq_gate_bar_clr_off"));
                set_slot (widget, "grab_clr", pick (active, current, "seq_gate_grab_clr_on", "seq_gate_grab_clr_off"));
                break;
            }

            case lane_pitch:
                if (widget == nullptr)
                {
                    UiKit::report_failed_lookup (step_widget_id (name, n));
                    break;
                }
                // Only the current step stands out; the others share one colour whether on or off.
                // The current step shows crt_on if it is switched on and inside the step count,
                // whatever the lane length or probability.
                set_slot (widget, "frame_clr",
                          current ? (on && i < count ? crt_on : "seq_step_crt_off_clr") : "seq_step_trans_bar_clr");
                break;

            default: break;
        }
    }
}

} // namespace tessaron
