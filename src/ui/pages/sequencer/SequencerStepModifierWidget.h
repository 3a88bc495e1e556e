#pragma once

#include "params/PluginParam.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/modulation/StepModifierGrab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class LabeledSlider;
class Sequencer;
class VoskUndoManager;

/** The sixteen step values of one sequencer lane as a row of bars in four groups of four. A
    click or drag inside a bar sets its step (a drag across bars draws the values), shift moves
    every step by the dragged step's change, the wheel nudges one step; a press-to-release is one
    undo step "change step seq values". The bar follows the modulated value, the grab the step's
    own value. Steps that do not play are dimmed and the step that plays now is marked. */
class SequencerStepModifierWidget : public juce::Component, public Layoutable, private TickedTimer
{
public:
    static constexpr int num_steps = 16;
    static constexpr const char* undo_name = "change step seq values";
    static constexpr const char* current_step_colour = "seq_step_crt_on_clr";

    SequencerStepModifierWidget (PluginUi* editor, std::shared_ptr<Sequencer> sequencer,
                                 std::vector<std::shared_ptr<PluginParam>> lane_params,
                                 std::vector<std::shared_ptr<PluginParam>> state_params,
                                 std::shared_ptr<PluginParam> length_param);
    ~SequencerStepModifierWidget() override;

    /** The sliders that carry the step parameters in the panel, in step order (may be empty). */
    void set_hidden_sliders (std::vector<LabeledSlider*> sliders);
    void set_value_to_text (std::function<juce::String (float)> function);

    /** The step whose bar holds x (left edge in, right edge out); -1 in the gaps and before the
        first layout. */
    int step_at (float x) const;
    /** The normalised value a press at height y gives, snapped to the range's interval. */
    float value_at (float y) const;
    /** Writes the value of height y to the step at once and selects its slider; the value. */
    float set_step_from_y (int step, float y);
    /** The height a press maps onto the range (the bars less the value box's margins). */
    float usable_height() const;
    /** A stepped lane too short to give each of its values this many pixels is set by dragging
        from the step's own value, one interval per this many pixels, rather than by the height
        of the press. */
    static constexpr float pixels_per_interval = 6.0f;
    bool drags_by_interval() const;
    /** Plays: within the visible count and the step count, on, with a probability above 0. */
    bool is_step_active (int step) const;
    juce::Rectangle<float> bar_rect (int step) const;
    /** The colour names the painter chose for a step's bar and grab at the last paint. */
    juce::String bar_colour_name (int step) const;
    juce::String grab_colour_name (int step) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 50 ms check: clears a hover whose slider lost the selection, and repaints at the first
        step whose value or modulated value differs from what was painted. */
    void timerCallback() override;

    /** The pointer angle of a knob or pie for a normalised value, clockwise from straight down. */
    static float pointer_angle (float value01) { return value01 * juce::MathConstants<float>::twoPi; }

    NamedColour bar_clr_back { "seq_step_bar_back_active" };
    NamedColour bar_clr_back_inact { "seq_step_bar_back_inactive" };
    NamedColour bar_clr_active { "seq_step_bar_active" };
    NamedColour bar_clr_beat { "shade5" };
    NamedColour bar_clr_selected { "slider_selected" };
    NamedColour bar_clr_inactive { "seq_step_bar_inactive" };
    NamedColour grab_clr { "seq_step_grab_active" };
    NamedColour grab_clr_inactive { "seq_step_grab_inactive" };
    NamedColour crt_clr { current_step_colour };
    float bar_w = 0.9f;
    float group_gap = 0.1f;
    float grab_spacer = 0.1f;
    float show_beats = 0.0f;
    float mouse_wheel_factor = 0.1f;
    StepModifierGrab grab;

    std::shared_ptr<Sequencer> sequencer;
    std::vector<std::shared_ptr<PluginParam>> params;
    std::vector<std::shared_ptr<PluginParam>> state_params;
    std::shared_ptr<PluginParam> length_param;
    std::vector<LabeledSlider*> hidden_sliders;
    VoskUndoManager* undo_manager = nullptr;

    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    bool snapping = false;
    int visible_steps = num_steps;
    int current_step = -1;
    int hovered_step = -1;
    bool dragging = false;
    float last_y = -1.0f;
    /** Where a drag by interval started: the press's height and the pressed step's plain value. */
    float drag_origin_y = 0.0f;
    float drag_origin_plain = 0.0f;
    std::array<float, num_steps> last_values;
    std::array<float, num_steps> last_modulated;
    float cell_w = -1.0f;
    float gap_w = -1.0f;
    float inset = -1.0f;

private:
    float value01 (int step) const;
    float modulated01 (int step) const;
    bool is_selectable (int step) const;
    void select_slider_of (int step);
    LabeledSlider* slider_of (int step) const;
    float snap01 (float v) const;

    void paint_bars (juce::Graphics& g, int step, const juce::Rectangle<float>& bar, juce::Colour back, juce::Colour bar_colour,
                     juce::Colour grab_colour, float value, float modulated);
    void paint_knob (juce::Graphics& g, const juce::Rectangle<float>& bar, juce::Colour bar_colour, juce::Colour grab_colour,
                     float value, bool pie);

    std::array<juce::String, num_steps> painted_bar_names;
    std::array<juce::String, num_steps> painted_grab_names;
};

} // namespace tessaron
