#include "ui/pages/modulation/PathUix.h"
#include "params/ParamIds.h"

#include "model/TheModel.h"
#include "ui/widgets/modulation/MouseComponentOverlay.h"
#include "ui/widgets/buttons/RecordToggle.h"

namespace tessaron
{

PathUix::PathUix (PluginUi& editor_ui, TheModel& m)
    : TheUixBase (editor_ui, m)
{
    on_param_change (param_ids::path_on, [this] (float) { on_path_switched(); });
}

PathUix::~PathUix()
{
    Receiver::disconnect();
}

RecordToggle* PathUix::get_record_toggle()
{
    return get_typed<RecordToggle> ("record_toggle");
}
MouseComponentOverlay* PathUix::get_overlay()
{
    return get_typed<MouseComponentOverlay> ("mouse_overlay");
}

void PathUix::set_playback (bool on)
{
    if (model != nullptr && model->synth != nullptr)
        model->synth->set_path_playback (on);
}

void PathUix::link_state()
{
    link_greyed_out_to_param (param_ids::path_on, "path");
}

void PathUix::link_widgets()
{
    if (auto* toggle = get_record_toggle())
    {
        toggle->toggled.connect (this, [this] (bool on) { on_record_toggled (on); });
        toggle->armed.connect (this, [this] { set_playback (false); });
        toggle->disarmed.connect (this, [this] { set_playback (true); });

        // These two end with the toggle.
        if (auto* overlay = get_overlay())
        {
            overlay->_on_recording_started.connect (toggle, [this] { on_recording_started(); });
            overlay->_on_path_recorded.connect (toggle, [this] { store_path(); });
        }
    }

    if (get_component ("path_burger") != nullptr)
        on_mouse_down ("path_burger", [this] { show_path_menu(); });
}

void PathUix::show_path_menu()
{
    if (auto* target = get_component ("path_burger"))
        show_section_menu_keeping ("PATH", target, { param_ids::path_on });
}

void PathUix::on_path_switched()
{
    if (! is_param_off (param_ids::path_on))
        return;
    if (auto* toggle = get_record_toggle())
        toggle->setToggleState (false, juce::sendNotification);
}

void PathUix::on_record_toggled (bool on)
{
    // Arming needs the path on; disarming always leaves record mode, so a toggle switched off
    // with the path records nothing more.
    if (on && is_param_off (param_ids::path_on))
        return;
    if (auto* overlay = get_overlay())
        overlay->set_mode (on ? MouseComponentOverlay::record : MouseComponentOverlay::edit);
}

void PathUix::on_recording_started()
{
    if (auto* toggle = get_record_toggle())
        toggle->set_recording (true);
    set_param_normalized (param_ids::path_scale, 0.5f);
}

void PathUix::store_path()
{
    // The model's recorder has written the path into the plug-in state as the undoable step
    // "Set Mouse Path" before this runs; the page brings the toggle and playback back.
    log ("Setting Path Data to Plugin State");

    if (auto* toggle = get_record_toggle())
    {
        toggle->set_recording (false);
        toggle->setToggleState (false, juce::sendNotification);
    }
    set_playback (true);
}

} // namespace tessaron
