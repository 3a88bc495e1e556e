/*
 * Runs the overlay that asks how to handle an existing target file. The caller's show stores the
 * file and an action, then covers the editor's master; each button closes the overlay, and
 * overwrite or versionize then hands the action a file. The stored pair outlives closing, which
 * lets a kit rebuild show the dialog again.
 */
#include "ui/pages/presets/FileExistsDialog.h"

#include "foundation/files/FileHelper.h"
#include "ui/pages/presets/DialogKit.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

FileExistsDialog::FileExistsDialog (PluginUi* editor_ui)
    : V_Layout (editor_ui, LayoutMargins {})
{
    add_float_param ("center_h", &center_h);
    add_float_param ("center_w", &center_w);

    kit.add_component ("FileExistsDialog", this, false);
    build_dialog_kit<FileExistsDialog> (*this, editor_ui,
                                        { { "cancel", &FileExistsDialog::on_cancel },
                                          { "overwrite", &FileExistsDialog::on_overwrite },
                                          { "versionize", &FileExistsDialog::on_versionize } },
                                        [this] (bool was_shown) {
        // Closing for the rebuild leaves both members set, so they can be passed back in. If the
        // file has vanished meanwhile, show returns early and the dialog stays closed.
        if (was_shown)
            show (file, action);
    });
}

FileExistsDialog::~FileExistsDialog()
{
    Receiver::disconnect();
    close();
}

bool FileExistsDialog::is_attached() const
{
    return dialog_covers_master (*this, editor);
}

void FileExistsDialog::show (const juce::File& target, std::function<void (juce::File)> new_action)
{
    // These checks come before any change, so a refused call keeps the earlier file and action.
    if (! new_action || target.getFullPathName().isEmpty() || ! target.existsAsFile())
        return;

    // Names through the file object: the platform's own separator, never a split by hand.
    const auto separator = juce::File::getSeparatorString();
    // For a file "Deep" in the folder "Bass", with "/" as separator, this label reads ".../Bass/"
    // and the next one "Deep".
    if (auto* dir = kit.get_or_fail<TextLabel> ("dir"))
        dir->set_text ("..." + separator + target.getParentDirectory().getFileName() + separator);
    if (auto* name = kit.get_or_fail<TextLabel> ("filename"))
        name->set_text (target.getFileName());

    action = std::move (new_action);
    file = target;

    cover_master_with (*this, editor);
}

void FileExistsDialog::close()
{
    uncover_master (*this, editor);
}

void FileExistsDialog::on_cancel()
{
    close();
}

void FileExistsDialog::on_overwrite()
{
    // A copy: the action may show this dialog again and replace the stored one.
    auto to_call = action;
    const auto target = file;
    close();
    if (to_call)
        to_call (target);
}

void FileExistsDialog::on_versionize()
{
    auto to_call = action;
    // The free name is looked up at the press, not when the dialog opened. An empty result closes
    // the dialog without calling the action.
    const auto target = FileHelper::get_unused_sibling (file);
    close();
    if (to_call && target != juce::File())
        to_call (target);
}

void FileExistsDialog::paint (juce::Graphics& g)
{
    g.fillAll (background.colour());

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (panel_clr.colour());
    // Centres the panel by halving the space left over: at 1000 x 500 with the default 0.5 and 0.6
    // it is 500 x 300, placed at (250, 100).
    g.fillRect ((w - w * center_w) / 2.0f, (h - h * center_h) / 2.0f, w * center_w, h * center_h);
}

} // namespace tessaron
