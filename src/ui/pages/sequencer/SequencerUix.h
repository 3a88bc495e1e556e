#pragma once

#include "ui/widgets/uix/UixBase.h"
#include "ui/framework/SharedTicker.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace tessaron
{

class Sequencer;
class PluginParam;
class TheModel;

/** The sequencer page. It belongs to the sequencer widget, which builds a kit of its own
    ("sequencer_widget") and hands it in: every id the page looks up resolves in that kit, never
    in the editor's main kit. It wires the section buttons, the lane dice and resets and the tempo
    display, keeps the rate controls' greying and the lanes' lengths and step count current in
    the widgets, and runs on a 50 ms timer of its own. */
class SequencerUix : public TheUixBase, public TickedTimer
{
public:
    static constexpr int hold_repeat_ticks = 5;

    SequencerUix (PluginUi& editor, TheModel& model, UiKit* kit);
    ~SequencerUix() override;

    UiKit& get_kit() override;
    void link_widgets() override;
    /** The model's part (the running counter of the HOLD mode), then sync_panel_widgets. */
    void sync_widgets() override;
    /** What the panel's widgets show: the tempo, the step count, the lanes' lengths and the
        greying of the rate controls; the engine is left alone. The panel runs it when it is
        built after the page was made. */
    void sync_panel_widgets();

    void timerCallback() override;

    void update_tempo_display();
    void on_tempo_clicked();
    void update_hold_greying();
    bool is_hold_mode() const;
    void grey_rate_controls (bool hold);
    void on_lane_length_changed (const juce::String& lane);
    void apply_lane_length (const juce::String& lane, int length);
    void refresh_lane (const juce::String& lane);
    void refresh_all_lanes();
    void set_step_count (int count);
    void randomize_lane (const juce::String& lane);
    void reset_lane (const juce::String& lane);

    /** One hold-to-randomise button: pressed → repeating → idle. The transaction the press opened
        is ended exactly once, by the release or by the first tick that sees no button down,
        whichever comes first. */
    struct Hold
    {
        bool held = false;
        int counter = -1;
        bool transaction_open = false;
        /** The button, found when the page links its widgets. */
        juce::Component::SafePointer<juce::Component> button;
    };

    void press_hold (Hold& hold, const juce::String& undo_name);
    void release_hold (Hold& hold);
    /** One tick of a hold: un-greys the button, randomises at the first tick and every 5th after,
        and ends the hold when no mouse button is down. A template, not a std::function: the
        ticks of an idle editor take nothing from the heap. */
    template <typename Randomise>
    void tick_hold (Hold& hold, Randomise&& randomise);

    static const juce::StringArray& seq_random_excluded_ids();

    UiKit* kit = nullptr;
    std::shared_ptr<Sequencer> sequencer;
    float tempo_shown = -1.0f;
    /** What the tick reads: the parameters from the start, the widgets once the page links them. */
    std::shared_ptr<PluginParam> sync_param, tempo_param;
    juce::Component::SafePointer<juce::Component> tempo_label, tempo_tabs;
    std::map<juce::String, Hold> lane_holds;
    Hold seq_hold;

private:
    void link_model();
};

} // namespace tessaron
