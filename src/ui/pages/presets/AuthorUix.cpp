/*
 * Shows the plug-in state's author name in the label "author" and writes edits back. Typing
 * updates the state and the author record, if there is one; the menu item copies the user's name
 * into the state alone. The state's change signal refreshes the label through update_author_label.
 */
#include "ui/pages/presets/AuthorUix.h"

#include "model/TheModel.h"
#include "state/TheInstanceVals.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

AuthorUix::AuthorUix (PluginUi& editor_ui, TheModel& model_)
    : TheUixBase (editor_ui, model_),
      the_model (model_)
{
}

AuthorUix::~AuthorUix()
{
    Receiver::disconnect();
}

void AuthorUix::link_state()
{
    the_model.plugin_state->_on_author_name_changed.connect_async (this, [this] { update_author_label(); });
}

void AuthorUix::link_widgets()
{
    on_text_entered ("author", [this] (const juce::String& text) { on_author_entered (text); });
    on_right_mouse_down ("author", [this] { show_author_menu(); });
}

void AuthorUix::update_author_label()
{
    set_label_text ("author", the_model.plugin_state->get_author_name());
}

juce::String AuthorUix::get_user_author_name() const
{
    return the_model.author_file != nullptr ? get_author_name (*the_model.author_file) : juce::String();
}

void AuthorUix::on_author_entered (const juce::String& text)
{
    the_model.plugin_state->set_author_name (text, true);

    if (the_model.author_file != nullptr)
        set_author_name (*the_model.author_file, text);

    log ("Changed author name to " + text);
}

juce::PopupMenu AuthorUix::build_author_menu()
{
    const auto user_name = get_user_author_name();
    auto* label = get_typed<TextLabel> ("author");
    // A missing label counts as empty text, so the comparison below still works.
    const auto shown = label != nullptr ? label->text : juce::String();

    juce::PopupMenu menu;
    // The match is exact and case-sensitive: "Nova" against a shown "NOVA" still gets an item,
    // while equal names return an empty menu.
    if (user_name == shown)
        return menu;

    juce::WeakReference<Receiver> weak (this);
    menu.addItem ("CHANGE TO: " + user_name, [weak, user_name] {
        // The weak reference holds the base type, so the cast recovers the page. It gives null
        // once the page is destroyed, and the item then does nothing.
        if (auto* page = dynamic_cast<AuthorUix*> (weak.get()))
        {
            page->the_model.plugin_state->set_author_name (user_name, true);
            page->log ("Changed author name via menu to " + user_name);
        }
    });
    return menu;
}

void AuthorUix::show_author_menu()
{
    show_popup_menu_at (build_author_menu(), "author", 1);
}

} // namespace tessaron
