#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

class TheModel;

/** The UNDO and REDO buttons of the top row: one named transaction of the instance's undo
    history per press, run under the state lock and framed like a preset load. The buttons are
    enabled, and their tooltips name the transaction, only while there is one to undo or redo. */
class UndoUix : public TheUixBase
{
public:
    UndoUix (PluginUi& editor, TheModel& model);
    ~UndoUix() override;

    void on_timer() override {}
    void link_state() override;
    void link_signals() override {}
    void link_widgets() override;
    void sync_widgets() override;

    void undo();
    void redo();
    void update_buttons();
    void update_tooltips();

    TheModel& the_model;

private:
    void step (bool forward);
};

} // namespace tessaron
