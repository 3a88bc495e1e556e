// The menu of an expression source's kinds: a member of the source, built where menus are, in
// the interface.
#include "modulation/sources/ModSrcMidi.h"

#include "foundation/text/MidiControllerNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

// Each entry hands the callback a kind and a controller number, with -1 for kinds that are not a
// numbered controller. The entries hold their own copy of the callback, since they are chosen
// after this method has returned.
juce::PopupMenu ModSrcExp::make_kind_menu (std::function<void (int, int)> callback)
{
    juce::PopupMenu menu;
    const auto item = [&callback] (juce::PopupMenu& m, const juce::String& text, int kind, int cc) {
        m.addItem (text, [callback, kind, cc] {
            if (callback)
                callback (kind, cc);
        });
    };

    item (menu, "VEL", midi_velocity, -1);
    item (menu, "PRESS", midi_pressure, -1);
    item (menu, "MODW", midi_controller, 1);
    item (menu, "SLIDE", midi_slide, -1);
    item (menu, "PRESSLIDE", midi_press_slide, -1);
    menu.addSeparator();

    juce::PopupMenu controllers;
    const auto& names = midi_controller_names();
    // Controller numbers start at 1 here while the list starts at 0, so controller 1 takes its
    // label from names[0].
    for (int k = 1; k <= names.size(); ++k)
        item (controllers, names[k - 1], midi_controller, k);
    menu.addSubMenu ("CC", controllers, true);
    menu.addSeparator();

    item (menu, "GLIDE", midi_glide, -1);
    item (menu, "PITCHBEND", midi_pitchbend, -1);
    item (menu, "LIFT", midi_lift, -1);
    return menu;
}

} // namespace tessaron
