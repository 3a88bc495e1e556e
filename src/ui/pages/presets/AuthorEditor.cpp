/*
 * Ties the label "author" to the plug-in state's author name in both directions. A typed name goes
 * to the state and, where one exists, to the author record, while the menu writes the state only.
 * The state's change signal runs refresh, which rewrites the label.
 */
#include "ui/pages/presets/AuthorEditor.h"

#include "model/TheModel.h"
#include "state/TheInstanceVals.h"

namespace tessaron
{

AuthorUixBase::AuthorUixBase (PluginUi& e, TheModel& m)
    : UixBase (e)
{
    model = &m;
}

AuthorUixBase::~AuthorUixBase()
{
    // The handlers capture this object, so they are cut off before it goes away.
    Receiver::disconnect();
}

void AuthorUixBase::link_state()
{
    if (model != nullptr && model->plugin_state != nullptr)
        model->plugin_state->_on_author_name_changed.connect (this, [this] { refresh(); });
}

void AuthorUixBase::link_widgets()
{
    on_text_entered ("author", [this] (const juce::String& text) { on_author_entered (text); });
    on_right_mouse_down ("author", [this] { show_author_menu(); });
}

void AuthorUixBase::refresh()
{
    if (model != nullptr && model->plugin_state != nullptr)
        set_label_text ("author", model->plugin_state->get_author_name());
}

juce::String AuthorUixBase::get_default_author_name()
{
    // Without an author record the menu offers this fallback, unless the label already shows it.
    if (model == nullptr || model->author_file == nullptr)
        return "UNKNOWN HERO";
    return get_author_name (*model->author_file);
}

void AuthorUixBase::on_author_entered (const juce::String& text)
{
    if (model == nullptr || model->plugin_state == nullptr)
        return;

    model->plugin_state->set_author_name (text, true);
    if (model->author_file != nullptr)
        set_author_name (*model->author_file, text);
    log ("Changed author name to " + text);
}

void AuthorUixBase::show_author_menu()
{
    const auto default_name = get_default_author_name();

    const auto current = get_label_text ("author");

    juce::PopupMenu menu;
    if (current != default_name)
    {
        // The menu item can run after this object is gone, so the weak reference is tested before
        // any member is touched. The name is captured by value and stays as it was when the menu
        // was built.
        juce::WeakReference<Receiver> weak (this);
        menu.addItem ("CHANGE TO: " + default_name, [weak, this, default_name] {
            if (weak.get() == nullptr || model == nullptr || model->plugin_state == nullptr)
                return;
            model->plugin_state->set_author_name (default_name, true);
            log ("Changed author name via menu to " + default_name);
        });
    }

    // A label that already shows the default name leaves the menu empty, and nothing opens.
    if (menu.getNumItems() > 0)
        show_popup_menu (menu, get_kit().find_component ("author"), 1);
}

} // namespace tessaron
