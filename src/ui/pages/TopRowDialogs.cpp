/*
 * Keeps one table of dialog callbacks for the whole process, whose default entries forward to the
 * TheUi given in each call. No entry stores an editor, so the same table serves several open
 * editors.
 */
#include "ui/pages/TopRowDialogs.h"

#include "foundation/app/TheLog.h"
#include "ui/pages/presets/PresetDialog.h"
#include "ui/pages/TheUi.h"

namespace tessaron
{

namespace
{
// The editor's own dialogs, held in its dialog slots.
TopRowDialogs make_default_dialogs()
{
    TopRowDialogs dialogs;

    dialogs.open_save_dialog = [] (TheUi& editor, const juce::File& file, std::function<void (const juce::File&)> save) {
        // Calling an empty std::function throws, hence the test before saving.
        editor.show_save_preset_dialog (file, [save] (juce::File chosen) {
            if (save)
                save (chosen);
        });
    };

    dialogs.is_preset_dialog_shown = [] (TheUi& editor) { return editor.is_preset_dialog_showing(); };

    dialogs.close_preset_dialog = [] (TheUi& editor) { editor.close_preset_dialog(); };

    dialogs.open_preset_dialog = [] (TheUi& editor) { editor.show_preset_dialog(); };

    dialogs.update_preset_dialog_header = [] (TheUi& editor) {
        // The showing test comes first because it also rules out a null preset_dialog.
        if (editor.is_preset_dialog_showing() && editor.preset_dialog->page != nullptr)
            editor.preset_dialog->page->update_header();
    };
    return dialogs;
}
} // namespace

TopRowDialogs& top_row_dialogs()
{
    static TopRowDialogs dialogs = make_default_dialogs();
    return dialogs;
}

void reset_top_row_dialogs()
{
    // Assigns into the same object, so references taken earlier stay valid and see the defaults
    // again.
    top_row_dialogs() = make_default_dialogs();
}

} // namespace tessaron
