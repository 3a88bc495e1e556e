#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

class TheUi;

/** How the top row reaches the editor's preset browser and save dialog, which the editor holds in
    its dialog slots (`TheUi::preset_dialog`, `TheUi::save_preset_dialog`). The pages call these
    and nothing else of the dialogs; tests replace them to see what the pages ask for. */
struct TopRowDialogs
{
    /** Releases the editor's save dialog, makes a new one, stores it in the editor and opens it on
        the file; the callback gets the file to write once the user confirms. */
    std::function<void (TheUi&, const juce::File&, std::function<void (const juce::File&)>)> open_save_dialog;

    /** True while the editor holds a preset dialog that is showing. */
    std::function<bool (TheUi&)> is_preset_dialog_shown;

    /** Removes the editor's preset dialog from its parent and drops the editor's pointer. */
    std::function<void (TheUi&)> close_preset_dialog;

    /** Drops any old preset dialog, makes a new one, stores it in the editor and shows it on top
        of the master layout. */
    std::function<void (TheUi&)> open_preset_dialog;

    /** Refreshes the shown preset dialog's header (preset count, favourite switch). */
    std::function<void (TheUi&)> update_preset_dialog_header;
};

/** The process-wide table; each entry starts with the editor's own behaviour. */
TopRowDialogs& top_row_dialogs();

/** Puts the editor's own behaviour back into every entry. */
void reset_top_row_dialogs();

} // namespace tessaron
