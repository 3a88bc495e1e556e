#include "ui/pages/UndoUix.h"

#include "model/TheModel.h"
#include "state/LockWithCounter.h"
#include "state/VoskUndoManager.h"

namespace tessaron
{

UndoUix::UndoUix (PluginUi& editor_ui, TheModel& model_)
    : TheUixBase (editor_ui, model_),
      the_model (model_)
{
}

UndoUix::~UndoUix()
{
    Receiver::disconnect();
}

void UndoUix::link_state()
{
    the_model.undo_manager->_on_action.connect_async (this, [this] { update_buttons(); });
}

void UndoUix::link_widgets()
{
    on_mouse_down ("undo", [this] { undo(); });
    on_mouse_down ("redo", [this] { redo(); });
}

void UndoUix::sync_widgets()
{
    the_model.undo_manager->_on_action.emit();
}

void UndoUix::undo()
{
    step (false);
}

void UndoUix::redo()
{
    step (true);
}

void UndoUix::step (bool forward)
{
    auto& history = *the_model.undo_manager;
    const LockWithCounter::Scoped hold (the_model.state_lock);

    // A value changed a moment ago (a wheel notch) joins its step first: the step taken back is
    // then the one the user made last.
    the_model.flush_parameter_values();

    if (forward ? ! history.canRedo() : ! history.canUndo())
        return;

    const juce::String word = forward ? "redo" : "undo";
    const auto name = forward ? history.getRedoDescription() : history.getUndoDescription();
    log (word + ": " + name);

    the_model._on_before_sound_change.emit();
    the_model.state->enter_undo_redo_mode();

    // A whole new sound: the voices and effects are cleared before and after the switch, the
    // second time for a block that ran while it was under way.
    const bool sound_switch = name == "switch sound";
    if (sound_switch)
        the_model.request_engine_reset();

    if (forward)
        history.redo();
    else
        history.undo();

    if (sound_switch)
        the_model.request_engine_reset();

    the_model.state->begin_undo_redo_delay();
    the_model._on_sound_changed.emit();

    show_message ("Performed " + word.toUpperCase() + ": " + name);
    log (word + ": " + name + " DONE ==============");
}

void UndoUix::update_buttons()
{
    auto& history = *the_model.undo_manager;

    if (auto* button = get_button ("undo"))
        button->setEnabled (history.canUndo());
    if (auto* button = get_button ("redo"))
        button->setEnabled (history.canRedo());

    update_tooltips();
}

void UndoUix::update_tooltips()
{
    auto& history = *the_model.undo_manager;

    set_tooltip ("undo", history.canUndo() ? "Click to UNDO the last action: " + history.getUndoDescription()
                                           : juce::String ("There is no UNDO possible."));
    set_tooltip ("redo", history.canRedo() ? "Click to REDO the last undone action: " + history.getRedoDescription()
                                           : juce::String ("There is no REDO possible."));
}

} // namespace tessaron
