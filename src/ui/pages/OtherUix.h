#pragma once

#include "engine/wavetable/WavetableImageExporter.h"
#include "engine/wavetable/WavetableWavExporter.h"
#include "ui/widgets/uix/UixBase.h"

#include <functional>
#include <memory>

namespace tessaron
{

class SubPresetSaveMenu;

/** The controls that belong to no sound section: version and message line, tooltip switch, logo,
    voice count, mono and glide, transpose labels, unison spread, the main envelope's time texts
    and its section menu, panic, the preset dice, the keyboard display played with the mouse, the
    drags of the last played notes and of the wavetable, the wavetable lock and the visualizer's
    scan data. */
class OtherUix : public TheUixBase
{
public:
    OtherUix (PluginUi& editor, TheModel& model);
    ~OtherUix() override;

    void on_timer() override;
    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;

    /** One undo step "Randomize preset parameters" over every host parameter the dice may move. */
    void randomize_preset();
    /** The ids one dice throw moves: each draw in [0, 1) below 0.2 (0.02 for "osc_oct") picks its
        parameter; skipped groups and the fixed list draw nothing. */
    juce::StringArray pick_randomized_ids (const std::function<float()>& draw) const;

    /** Resets the engine now and again after 100 and 200 ms, and clears the keyboard display. */
    void panic();
    /** Raises the engine reset once the millisecond counter has reached the deadline. */
    void reset_engine_at (double deadline_ms);
    void sync_voice_choice();
    void on_voice_choice_changed();
    void refresh_lock_display();
    void drag_last_notes();
    void export_wavetable (bool as_image);
    void apply_unison_rule();
    /** The envelope's time text of a plain value, ten times longer in slow mode. */
    juce::String envelope_time_text (float plain);
    bool is_recording_ready();
    /** The tooltip switch shows the setting: when the page is synced and whenever the settings
        change. */
    void show_tooltips_setting();

    /** Where the written files go to be dragged out of the window; tests replace it. */
    static std::function<bool (const juce::File&)>& file_drag();

    /** The ids the dice never moves. */
    static const juce::StringArray& never_randomized();
    /** The second oscillator's controls: a press on one switches "o2_on" on. */
    static const juce::StringArray& second_osc_controls();
    /** The widgets of the envelope section "ADSR". */
    static const juce::StringArray& adsr_widgets();

    juce::StringArray randomize_skip_groups { "MOD" };
    /** "dice" and "tooltips_on", found when the page links its widgets. */
    juce::Component::SafePointer<juce::Component> dice, tooltips_toggle;
    bool dice_held = false;
    int dice_countdown = -1;
    bool wave_drag_ready = false;
    bool wave_drag_dirty = true;

    WavetableWavExporter wav_exporter;
    WavetableImageExporter image_exporter;
    std::unique_ptr<SubPresetSaveMenu> adsr_menu;
};

} // namespace tessaron
