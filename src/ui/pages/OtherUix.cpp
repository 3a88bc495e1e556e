/*
 * Runs the controls that concern the whole instrument: voice count, envelope texts, unison rule,
 * tooltips, wavetable lock, panic, the dice and the drag sources for audio and pictures. The
 * constructor sets up texts, choices and exporters, link_state follows the model, and link_widgets
 * connects the clicks and stores the dice and tooltip widgets for later use. Clicks on the dice
 * merely set a flag and a counter; on_timer does the randomising and also repaints the drag handle
 * when a recording becomes available. Both exporters and the note drag end in the one replaceable
 * function of file_drag.
 */
#include "ui/pages/OtherUix.h"
#include "params/ParamIds.h"

#include "foundation/files/DataFolders.h"
#include "foundation/app/ProductInfo.h"
#include "foundation/files/Settings.h"
#include "foundation/text/StringUtils.h"
#include "model/SubPresetSaveMenu.h"
#include "model/TheModel.h"
#include "plugin/PluginProcessor.h"
#include "state/SetupIds.h"
#include "ui/framework/FileDrag.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/displays/MPEWidget.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/widgets/displays/VoiceActivity.h"

#include <cmath>

namespace tessaron
{

namespace
{

// Timer ticks from one randomising to the next while the dice is held.
constexpr int dice_ticks = 5;
} // namespace

// Tested for each id in addition to the skipped groups, so these parameters keep their values
// whatever group they belong to.
const juce::StringArray& OtherUix::never_randomized()
{
    static const juce::StringArray ids { param_ids::osc_gain,     param_ids::limiter_on,     param_ids::minus_6db,
                                         param_ids::master_gain,  param_ids::osc_trans,      param_ids::o2_trans,
                                         param_ids::osc_tune,     param_ids::osc_pan,        param_ids::seq_on,
                                         param_ids::seq_sync_bpm, param_ids::seq_bpm,        param_ids::seq_tuplet_type,
                                         param_ids::seq_step_dur, param_ids::seq_retrig_mode };
    return ids;
}

// A press on one of these while the second oscillator is off switches it on; see the loop in
// link_widgets.
const juce::StringArray& OtherUix::second_osc_controls()
{
    static const juce::StringArray ids { param_ids::o2_mix,    param_ids::o2_pwm,    param_ids::o2_wave,
                                         param_ids::o2_detune, param_ids::o2_tune,   param_ids::o2_trans,
                                         param_ids::o2_spread, param_ids::o2_unison, param_ids::o2_oct };
    return ids;
}

// These are widget ids and not parameter ids: the envelope's preset menu turns each one into its
// parameter through get_slider_param.
const juce::StringArray& OtherUix::adsr_widgets()
{
    static const juce::StringArray ids { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };
    return ids;
}

// Returns a reference to the one shared function, so assigning to it redirects the drags of every
// page.
std::function<bool (const juce::File&)>& OtherUix::file_drag()
{
    static std::function<bool (const juce::File&)> drag = start_external_file_drag;
    return drag;
}

OtherUix::OtherUix (PluginUi& editor_ui, TheModel& m)
    : TheUixBase (editor_ui, m)
{
    // The rule is also applied once directly, as the callback covers later changes.
    on_param_change (param_ids::unison, [this] (float) { apply_unison_rule(); });
    apply_unison_rule();

    for (const auto* id : { param_ids::osc_trans, param_ids::o2_trans, param_ids::fil_res_trans })
        bind_slider_text (id, "TRANS", "");
    bind_slider_text (param_ids::osc_oct, "OCT", "");

    // One text per slider that reads the slow mode when it runs, so a change of the mode needs no
    // second binding.
    for (const auto* id : { "slider_A", "slider_R", "slider_D" })
        bind_slider_callback (id, [this] (float plain) { return envelope_time_text (plain); });

    if (auto* visualizer = get_typed<TessaronVisualizer> ("visualizer"); visualizer != nullptr && m.synth != nullptr)
        visualizer->set_source (m.synth->scan_data);

    if (auto* choice = get_typed<ChoiceWidget> ("voice_choice"))
    {
        // The order matters: sync_voice_choice takes index 0 as 24 and index 1 as 12, and the
        // texts themselves are read back as numbers.
        choice->set_choices ({ "24", "12" });
        choice->set_index (0);
    }

    // Looks up file_drag at the moment of the drag instead of copying it now, so a function set
    // later is still used.
    wav_exporter.drag = [] (const juce::File& f) { return file_drag() (f); };
    image_exporter.drag = [] (const juce::File& f) { return file_drag() (f); };
}

OtherUix::~OtherUix()
{
    // Cuts the connections while the members that the handlers use still exist.
    Receiver::disconnect();
    randomize_skip_groups.clear();
}

juce::String OtherUix::envelope_time_text (float plain)
{
    // Slow mode stretches the displayed time tenfold: a plain value of 250 is formatted as 2500.
    // The parameter itself is not changed.
    const float factor = get_param_int (param_ids::z00_main_adsr_slow_adr) == 1 ? 10.0f : 1.0f;
    return time_to_string (plain * factor);
}

void OtherUix::apply_unison_rule()
{
    // A layout may lack this area, so it is looked up before it is greyed.
    if (get_kit().find_component ("spread_lo") != nullptr)
        set_widget_greyed_out ("spread_lo", get_param_int (param_ids::unison) == 0);
}

//==============================================================================
void OtherUix::link_state()
{
    link_greyed_out_to_param (param_ids::mono_mode, "legato_layout");
    link_greyed_out_to_param (param_ids::porta_mode, "porta_layout");
    link_greyed_out_to_param (param_ids::porta_mode, "leg_time");

    auto& m = *model;
    // The signal covers later changes of the cap; the direct call below shows the present one.
    if (m.instance_values != nullptr)
        m.instance_values->PolyCap._on_change.connect_async (this, [this] (int) { sync_voice_choice(); });
    sync_voice_choice();

    if (m.plugin_state != nullptr)
        m.plugin_state->_on_wave_table_changed.connect_async (this, [this] {
            // Model parts and widget are looked up when the signal arrives, as the call is
            // asynchronous and the earlier state may no longer hold.
            auto& mm = *model;
            if (auto* visualizer = get_typed<TessaronVisualizer> ("visualizer"); visualizer != nullptr && mm.synth != nullptr)
                visualizer->set_source (mm.synth->scan_data);
        });
}

void OtherUix::sync_voice_choice()
{
    auto& m = *model;
    auto* choice = get_typed<ChoiceWidget> ("voice_choice");
    if (choice == nullptr || m.instance_values == nullptr)
        return;

    const int cap = m.instance_values->PolyCap.value;
    // The index is touched when the shown number differs from the cap. A cap other than 24 selects
    // the second entry, so 16 would show as "12".
    if (choice->get_current_text().getIntValue() != cap)
        choice->set_index (cap != 24 ? 1 : 0);

    // Asked for even when the choice was already right, so the indicator is redrawn for the
    // present cap.
    if (auto* indicator = get_typed<VoiceActivity> ("voice_indicator"))
        indicator->force_refresh = true;
}

void OtherUix::on_voice_choice_changed()
{
    auto& m = *model;
    auto* choice = get_typed<ChoiceWidget> ("voice_choice");
    if (choice == nullptr)
        return;

    // The entry's text is the value, so the choices have to stay plain numbers.
    const int cap = choice->get_current_text().getIntValue();
    if (m.instance_values != nullptr && m.instance_values->setup != nullptr)
        m.instance_values->setup->set_value (setup_ids::PolyCap, cap);
    // Stored twice: above in the setup of this instance, and here in the settings as the last cap
    // chosen.
    set_setting (setup_ids::LAST_SET_CAP_VALUE, cap);
    save_settings_if_needed();
    choice->repaint();
}

//==============================================================================
void OtherUix::link_widgets()
{
    on_toggle_state ("tooltips_on", this, [this] (bool on) {
        log ("toggle tooltips tooltips_on=" + juce::String (on ? "true" : "false"));
        set_tooltips_shown (on);
        save_settings_if_needed();
    });
    // Stored for show_tooltips_setting and on_timer, which use the pointers without looking the
    // ids up again.
    tooltips_toggle = find ("tooltips_on");
    dice = find ("dice");
    // Keeps the toggle right when the setting is changed somewhere else.
    editor->_on_settings_changed.connect (this, [this] { show_tooltips_setting(); });

    on_mouse_down ("vosk_logo", [this] {
        log ("vosk-logo clicked");
        open_web_address (product_web_address());
    });
    on_mouse_down ("panic", [this] { panic(); });

    const auto show_adsr_menu = [this] {
        // Built at the first press and then reused; the menu's items are built afresh each time it
        // is shown.
        if (adsr_menu == nullptr)
        {
            auto* processor = editor != nullptr ? editor->plugin_processor : nullptr;
            auto messages = processor != nullptr ? processor->get_user_message() : nullptr;
            adsr_menu = std::make_unique<SubPresetSaveMenu> (
                editor, "ADSR", [this] (const juce::String& id) { return get_slider_param (id); }, adsr_widgets(),
                get_user_sub_presets_file(), get_factory_sub_presets_file(), model->get_undo_manager(), messages.get());
            // Sends the menu's request for a name through the page's own prompt.
            adsr_menu->ask_name = [this] (const juce::String& title, const juce::String& message, const juce::String& suggested,
                                          std::function<void (const juce::String&)> on_name) {
                ask_for_name (title, message, suggested, std::move (on_name));
            };
        }
        // A press on "sp_label" opens the menu at the burger too, and a layout without the burger
        // shows none.
        if (auto* target = get_component ("main_adsr_burger"))
            show_popup_menu (adsr_menu->build_menu(), target, 1);
    };
    on_mouse_down ("main_adsr_burger", show_adsr_menu);
    on_mouse_down ("sp_label", show_adsr_menu);

    // The velocity is rounded and kept within 0 to 127 before it is passed on: 63.6 becomes 64 and
    // 130 becomes 127.
    if (auto* keys = get_typed<MPEWidget> ("mpe_display"))
    {
        // Mouse notes reach the audio thread as the model's preview-note requests; the page is the
        // receiver, so a page rebuilt over the same widget leaves no handler of the old one behind.
        keys->_on_note_on.connect (this, [this] (int note, float velocity) {
            (*model).play_preview_note (note, juce::jlimit (0, 127, juce::roundToInt (velocity)));
        });
        keys->_on_note_off.connect (this, [this] (int note, float) { (*model).stop_preview_note (note); });
    }

    if (get_kit().find_component ("wt_lock") != nullptr)
    {
        // The model's flag is the truth: the handler flips it, ignores the value it is given, and
        // then sets the button from the flag.
        on_toggle_state ("wt_lock", this, [this] (bool) {
            model->wave_table_locked = ! model->wave_table_locked;
            refresh_lock_display();
        });
        refresh_lock_display();
    }
    else
    {
        log_error ("wt_lock does not exist");
    }

    on_left_mouse_down ("wave_drag", [this] { drag_last_notes(); });
    on_right_mouse_down ("wave_drag", [this] {
        juce::PopupMenu menu;
        menu.addItem ("REVEAL RENDERS DIR", [this] {
            const auto folder = get_rendered_wavs_dir();
            // Created first, so that there is a folder to open even before anything was rendered.
            folder.createDirectory();
            if (! file_opener() (folder))
                log ("REVEAL RENDERS DIR: no opener for " + folder.getFullPathName());
        });
        show_popup_menu_at (menu, "wave_drag", 1);
    });

    // A plain left press exports audio; a left press with a modifier key, or a right press,
    // exports the picture.
    on_left_mouse_down ("wt_wave_drag", [this] { export_wavetable (is_modifier_key_down()); });
    on_right_mouse_down ("wt_wave_drag", [this] { export_wavetable (true); });

    on_mouse_down ("dice", [this] {
        dice_held = true;
        // Zero makes the next tick randomise at once.
        dice_countdown = 0;
    });
    on_mouse_up ("dice", [this] { dice_held = false; });

    // The press switches the oscillator on and never off; while it is already on nothing extra
    // happens.
    for (const auto& id : second_osc_controls())
        on_mouse_down (id, [this] {
            if (is_param_off (param_ids::o2_on))
                switch_param_on (param_ids::o2_on);
        });

    // Connected after the constructor has set index 0, so that first entry is not stored through
    // this handler as a choice.
    if (auto* choice = get_typed<ChoiceWidget> ("voice_choice"))
        choice->_on_choice_changed.connect (this, [this] { on_voice_choice_changed(); });
}

void OtherUix::refresh_lock_display()
{
    const bool locked = (*model).wave_table_locked;
    // Set without a notification, as otherwise the toggle's handler would flip the flag again.
    if (auto* button = get_button ("wt_lock"))
        button->setToggleState (locked, juce::dontSendNotification);
    if (get_kit().find_component ("wt_name") != nullptr)
        set_label_text_colour ("wt_name", locked ? "wt_locked_clr" : "wt_clr");
}

void OtherUix::sync_widgets()
{
    set_label_text ("version", "1.01");
    link_user_message_widget ("user_message");
    show_tooltips_setting();
}

void OtherUix::show_tooltips_setting()
{
    // No notification here either: the handler in link_widgets would write the setting again and
    // save it.
    if (auto* button = dynamic_cast<juce::Button*> (tooltips_toggle.getComponent()))
        button->setToggleState (are_tooltips_shown(), juce::dontSendNotification);
}

//==============================================================================
void OtherUix::on_timer()
{
    // A layout that lacks the dice was reported when the page connected it, and is not
    // reported again here.
    auto* dice_widget = as_layoutable (dice.getComponent());

    // Cleared on every tick and set again on a tick that randomises, so the dice blinks while
    // held.
    if (dice_widget != nullptr)
        dice_widget->set_greyed_out (false);

    if (dice_held)
    {
        // The first tick after the press takes the counter from 0 to -1 and randomises; from then
        // on it happens every fifth tick.
        if (--dice_countdown <= 0)
        {
            if (dice_widget != nullptr)
                dice_widget->set_greyed_out (true);
            randomize_preset();
            dice_countdown = dice_ticks;
        }
        // Ends the hold even when the mouse-up does not reach the dice.
        if (! current_modifiers().isAnyMouseButtonDown())
            dice_held = false;
    }

    const bool ready = is_recording_ready();
    // Colours and tooltip are written on a change, or when wave_drag_dirty asks for it, instead of
    // on every tick.
    if (ready != wave_drag_ready || wave_drag_dirty)
    {
        const auto colour = ready ? "wave_drag" : "shade4";
        set_widget_param ("wave_drag", "off_clr", colour);
        set_widget_param ("wave_drag", "on_clr", colour);
        set_tooltip ("wave_drag", ready
                                      ? "Drag from here to get the last played note(s) as wav file."
                                      : "After you played a note you can drag from here a wav file of the last played note(s).");
        wave_drag_ready = ready;
        wave_drag_dirty = false;
    }
}

bool OtherUix::is_recording_ready()
{
    // A write index above 0 means that something has been recorded.
    return (*model).recording.get_recording().write_index.load() > 0;
}

//==============================================================================
juce::StringArray OtherUix::pick_randomized_ids (const std::function<float()>& draw) const
{
    juce::StringArray picked;
    auto& registry = model->get_param_registry();

    for (const auto& id : registry.get_host_param_ids())
    {
        auto param = registry.get_param (id);
        // Excluded ids are passed over before a number is drawn, so they use up none of the
        // sequence that draw supplies.
        if (param == nullptr || randomize_skip_groups.contains (param->def.group) || never_randomized().contains (id))
            continue;

        const float x = juce::jmin (draw(), 0.9999999f);
        // With draws spread evenly from 0 to 1, about one parameter in five is picked, but osc_oct
        // just once in fifty. A draw of 0.1 picks any other id and leaves osc_oct alone.
        if (x < (id == param_ids::osc_oct ? 0.02f : 0.2f))
            picked.add (id);
    }
    return picked;
}

void OtherUix::randomize_preset()
{
    // Each pass has its own undo transaction, so a held dice opens a new one at every draw.
    begin_undo_transaction ("Randomize preset parameters");
    const float amount = randomize_amount();
    auto& random = page_random();

    // The list of ids is complete before the loop changes the first parameter; the same generator
    // then supplies the new values.
    for (const auto& id : pick_randomized_ids ([&random] { return random.nextFloat(); }))
        if (auto param = get_param (id))
            param->randomize (amount, random);

    end_undo_transaction();
}

//==============================================================================
void OtherUix::panic()
{
    log ("PANIC btn clicked");
    (*model).request_engine_reset();

    if (auto* keys = get_typed<MPEWidget> ("mpe_display"))
        keys->clear_notes();

    // Both later resets count from this one moment: with a clock at 5000 they are due at 5100 and
    // 5200, on top of the immediate reset above.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    for (double delay : { 100.0, 200.0 })
        reset_engine_at (now + delay);
}

void OtherUix::reset_engine_at (double deadline_ms)
{
    // The framework's one-shot calls may come early (a call posted while its timer thread sleeps
    // loses that sleep from its delay): an early one waits out the rest. A page gone by then (the
    // editor closed) is left alone.
    const juce::WeakReference<Receiver> weak (this);
    // Rounded up and at least 1 ms: 0.3 ms left becomes 1, and a deadline already passed still
    // goes through the timer.
    const auto remaining = juce::jmax (1, (int) std::ceil (deadline_ms - juce::Time::getMillisecondCounterHiRes()));
    juce::Timer::callAfterDelay (remaining, [weak, this, deadline_ms] {
        if (weak.get() == nullptr)
            return;
        // Example: a call at 5096 for a deadline of 5100 schedules itself again for the last 4 ms.
        if (juce::Time::getMillisecondCounterHiRes() < deadline_ms)
            return reset_engine_at (deadline_ms);
        model->request_engine_reset();
    });
}

void OtherUix::drag_last_notes()
{
    auto& m = *model;
    const auto recording = m.recording.get_recording();
    // Tested here as well, because the handle can be pressed while its colour says that nothing is
    // recorded.
    if (recording.write_index.load() <= 0 || get_component ("wave_drag") == nullptr)
        return;

    const auto file = write_wave_drag_file (recording, get_patch_name());
    // An empty File means that nothing was written, and then no drag starts.
    if (file != juce::File())
        file_drag() (file);
}

void OtherUix::export_wavetable (bool as_image)
{
    auto& m = *model;
    if (get_component ("wt_wave_drag") == nullptr || m.plugin_state == nullptr)
        return;

    // The table is built anew from the state, so the export has the saved content and name. A
    // state that yields no table ends the export.
    std::shared_ptr<const TessaronWaveTable> table = TessaronWaveTable::make_shared_from_var (m.plugin_state->get_wave_table());
    if (table == nullptr)
        return;

    if (as_image)
    {
        // The exporter needs its table before the drag starts; the drag itself then goes through
        // the function set in the constructor.
        image_exporter.set_table (table);
        image_exporter.start_drag (table->get_name());
    }
    else
    {
        wav_exporter.set_table (table);
        wav_exporter.start_drag (table->get_name());
    }
}

} // namespace tessaron
