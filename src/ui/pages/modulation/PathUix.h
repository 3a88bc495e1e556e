#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

class RecordToggle;
class MouseComponentOverlay;

/** The mouse path section: the record toggle arms the overlay over the wavetable display, a
    finished recording becomes the state's path, path playback pauses while armed, the section
    greys while the path is off, and the burger opens the section's presets. */
class PathUix : public TheUixBase
{
public:
    PathUix (PluginUi& editor, TheModel& model);
    ~PathUix() override;

    void link_state() override;
    void link_widgets() override;

    void on_path_switched();
    void on_record_toggled (bool on);
    void on_recording_started();
    void store_path();
    void show_path_menu();

    RecordToggle* get_record_toggle();
    MouseComponentOverlay* get_overlay();

private:
    void set_playback (bool on);
};

} // namespace tessaron
