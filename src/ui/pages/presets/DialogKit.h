#pragma once

// What the editor's overlay dialogs share: their kit built from the editor's layout text and
// kept through rebuilds, the presses of their buttons, and the "ogl_master" they cover.

#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/PluginUi.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace tessaron
{

/** The editor's "ogl_master", which a dialog covers; null without an editor or its kit. */
inline juce::Component* dialog_master (const PluginUi* editor)
{
    return editor != nullptr && editor->kit != nullptr ? editor->kit->find_component ("ogl_master") : nullptr;
}

/** Whether the dialog covers the editor's master now. */
inline bool dialog_covers_master (const juce::Component& dialog, const PluginUi* editor)
{
    auto* master = dialog_master (editor);
    return master != nullptr && dialog.getParentComponent() == master;
}

/** Shows the dialog over the whole of the editor's master. */
inline void cover_master_with (juce::Component& dialog, const PluginUi* editor)
{
    dialog.setVisible (true);
    if (auto* master = dialog_master (editor))
    {
        master->addAndMakeVisible (dialog);
        dialog.setBounds (master->getLocalBounds());
    }
}

/** Takes the dialog off the editor's master, when it is on it. */
inline void uncover_master (juce::Component& dialog, const PluginUi* editor)
{
    if (dialog_covers_master (dialog, editor))
        dialog_master (editor)->removeChildComponent (&dialog);
}

/** Builds the dialog's kit from the editor's layout text, connects each named button's press to
    its handler and lays the dialog out. Then it keeps the dialog through rebuilds of the kit:
    when one begins the dialog notes in `was_attached` whether it was shown and closes; when it
    ends the dialog is laid out anew and `after_rebuild` gets whether it was shown. */
template <typename Dialog>
void build_dialog_kit (Dialog& dialog, PluginUi* editor,
                       std::initializer_list<std::pair<const char*, void (Dialog::*)()>> buttons,
                       std::function<void (bool was_shown)> after_rebuild)
{
    if (editor != nullptr && editor->layout_reader != nullptr)
        editor->layout_reader->build_kit (dialog.kit);

    for (const auto& [id, handler] : buttons)
        if (auto* button = dialog.kit.get_layoutable_or_fail (id))
            button->observer._on_mouse_down.connect (&dialog, [d = &dialog, h = handler] { (d->*h)(); });

    dialog.relayout();

    dialog.kit._on_build_begin.connect (&dialog, [d = &dialog] {
        d->was_attached = d->is_attached();
        d->close();
    });
    dialog.kit._on_build_end.connect (&dialog, [d = &dialog, after = std::move (after_rebuild)] {
        d->relayout();
        if (after)
            after (d->was_attached);
    });
}

} // namespace tessaron
