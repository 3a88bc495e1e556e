/*
 * Asks what to do about a file that already exists: cancel, overwrite it, or go on with an unused
 * sibling name. show() stores the file and the action and lays the dialog over the editor's
 * "ogl_master" component. The buttons close the dialog first, and all but cancel then hand a file
 * to the action, which does the writing. A rebuild of the kit closes the dialog and shows it again
 * if it was open.
 */
#include "ui/pages/FileExistsDialog.h"

#include "foundation/FileHelper.h"
#include "ui/framework/LayoutReader.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

FileExistsDialog::FileExistsDialog (PluginUi* editor_ui) : V_Layout (editor_ui, LayoutMargins {})
{
    add_float_param ("center_h", &center_h);
    add_float_param ("center_w", &center_w);

    kit.add_component ("FileExistsDialog", this, false);
    if (editor_ui != nullptr && editor_ui->layout_reader != nullptr)
        editor_ui->layout_reader->build_kit (kit);

    const std::pair<const char*, void (FileExistsDialog::*)()> buttons[] = {
        { "cancel", &FileExistsDialog::on_cancel },
        { "overwrite", &FileExistsDialog::on_overwrite },
        { "versionize", &FileExistsDialog::on_versionize },
    };
    // The member pointer is copied into h because C++17 does not let a lambda capture a structured
    // binding by its plain name.
    for (const auto& [id, handler] : buttons)
        if (auto* button = kit.get_layoutable_or_fail (id))
            button->observer._on_mouse_down.connect (this, [this, h = handler] { (this->*h)(); });

    relayout();

    kit._on_build_begin.connect (this, [this]
    {
        // Read before close(), which detaches the dialog and would make this false.
        was_attached = is_attached();
        close();
    });
    kit._on_build_end.connect (this, [this]
    {
        relayout();
        // The action is passed by value, so show() moves from a copy and not from the member
        // itself. If the file has gone in the meantime, show() returns early and the dialog stays
        // closed.
        if (was_attached)
            show (file, action);
    });
}

FileExistsDialog::~FileExistsDialog()
{
    Receiver::disconnect();
    close();
}

juce::Component* FileExistsDialog::get_master() const
{
    return editor != nullptr && editor->kit != nullptr ? editor->kit->get_component_or_fail ("ogl_master") : nullptr;
}

bool FileExistsDialog::is_attached() const
{
    auto* master = get_master();
    return master != nullptr && getParentComponent() == master;
}

void FileExistsDialog::show (const juce::File& target, std::function<void (juce::File)> new_action)
{
    // The action is not called here: for a target that does not exist, the caller has to carry on
    // by itself.
    if (! new_action || target.getFullPathName().isEmpty() || ! target.existsAsFile())
        return;

    // Names through the file object: the platform's own separator, never a split by hand.
    const auto separator = juce::File::getSeparatorString();
    // For /kits/drums/kick.wav the labels read ".../drums/" and "kick.wav".
    if (auto* dir = kit.get_or_fail<TextLabel> ("dir"))
        dir->set_text ("..." + separator + target.getParentDirectory().getFileName() + separator);
    if (auto* name = kit.get_or_fail<TextLabel> ("filename"))
        name->set_text (target.getFileName());

    action = std::move (new_action);
    file = target;

    setVisible (true);
    if (auto* master = get_master())
    {
        master->addAndMakeVisible (this);
        setBounds (master->getLocalBounds());
    }
}

void FileExistsDialog::close()
{
    if (auto* master = editor != nullptr && editor->kit != nullptr ? editor->kit->find_component ("ogl_master") : nullptr)
        if (getParentComponent() == master)
            master->removeChildComponent (this);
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
    // Worked out before closing; an empty File means there is no name to use, and the dialog then
    // closes without calling the action.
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
    // Centred by halving what is left over: with w = 800 and center_w = 0.5 the panel starts at
    // 200 and is 400 wide.
    g.fillRect ((w - w * center_w) / 2.0f, (h - h * center_h) / 2.0f, w * center_w, h * center_h);
}

} // namespace tessaron
