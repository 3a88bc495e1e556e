#include "ui/pages/TopRowDialogs.h"

#include "foundation/TheLog.h"
#include "ui/pages/TheUi.h"

namespace tessaron
{

namespace
{
    // The dialog classes are not part of this editor yet: every entry keeps the slots consistent
    // (nothing is held, nothing is shown) and says in the log what was asked for.
    TopRowDialogs make_default_dialogs()
    {
        TopRowDialogs dialogs;

        dialogs.open_save_dialog = [] (TheUi& editor, const juce::File& file, std::function<void (const juce::File&)>)
        {
            editor.save_preset_dialog.reset();
            log_static ("Save dialog is not available - asked for " + file.getFullPathName());
        };

        dialogs.is_preset_dialog_shown = [] (TheUi&) { return false; };

        dialogs.close_preset_dialog = [] (TheUi& editor) { editor.preset_dialog.reset(); };

        dialogs.open_preset_dialog = [] (TheUi& editor)
        {
            editor.preset_dialog.reset();
            log_static ("Preset dialog is not available");
        };

        dialogs.update_preset_dialog_header = [] (TheUi&) {};
        return dialogs;
    }
} // namespace

TopRowDialogs& top_row_dialogs()
{
    static TopRowDialogs dialogs = make_default_dialogs();
    return dialogs;
}

void reset_top_row_dialogs() { top_row_dialogs() = make_default_dialogs(); }

} // namespace tessaron
