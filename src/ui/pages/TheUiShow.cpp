// Bringing up a page or a dialog of the editor by its name: the development switch
// TESSARON_UI_DEV_SHOW and the editor's screenshot tools use it.

#include "ui/pages/TheUi.h"

#include "model/TheModel.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/presets/FileExistsDialog.h"
#include "ui/widgets/NameAlert.h"

namespace tessaron
{

namespace
{
/** The page of that name in any tabbed layout under the component, the pages not in front
    included, or null. */
juce::Component* find_tab_page (juce::Component& root, const juce::String& name)
{
    if (auto* tabs = dynamic_cast<TabbedLayout*> (&root))
    {
        for (int i = 0; i < tabs->getNumTabs(); ++i)
        {
            auto* page = tabs->getTabContentComponent (i);
            if (page == nullptr)
                continue;
            if (page->getName() == name)
                return page;
            if (auto* found = find_tab_page (*page, name))
                return found;
        }
    }

    for (auto* child : root.getChildren())
        if (auto* found = find_tab_page (*child, name))
            return found;

    return nullptr;
}
} // namespace

const juce::StringArray& TheUi::dialog_names()
{
    static const juce::StringArray names { "preset_dialog", "save_dialog", "file_exists_dialog", "name_alert" };
    return names;
}

bool TheUi::show_named (const juce::String& name)
{
    bool shown = false;

    if (name == "preset_dialog")
    {
        show_preset_dialog();
        shown = is_preset_dialog_showing();
    }
    else if (name == "save_dialog")
    {
        show_save_preset_dialog();
        shown = save_preset_dialog != nullptr;
    }
    else if (name == "file_exists_dialog")
    {
        // The dialog names an existing file: the current preset's, else the settings file.
        auto the_model = std::dynamic_pointer_cast<TheModel> (model);
        auto file = the_model != nullptr ? the_model->get_patch_file() : juce::File();
        if (! file.existsAsFile() && get_settings() != nullptr)
            file = get_settings()->getFile();
        show_file_exists_dialog (file, [] (juce::File) {});
        shown = file_exists_dialog != nullptr && file_exists_dialog->is_attached();
    }
    else if (name == "name_alert")
    {
        shown = show_name_alert (
                    "PRESET", "ENTER THE NEW NAME:", "NEW NAME", getScreenBounds(), [] (juce::String) {}, this)
             != nullptr;
    }
    else
    {
        // A page inside a tab not built yet is found once that tab is built.
        juce::Component* page = nullptr;
        if (build_deferred_until ([&] { return (page = find_tab_page (*this, name)) != nullptr; }))
            shown = bring_up_component (page);
    }

    if (shown)
        log ("Shows on request: " + name);
    else
        log_error ("Cant show: " + name);

    return shown;
}

void TheUi::show_requested_page()
{
    if (requested_page_shown || ! isShowing())
        return;

    requested_page_shown = true;
    const auto name = juce::SystemStats::getEnvironmentVariable ("TESSARON_UI_DEV_SHOW", {});
    if (name.isNotEmpty())
        show_named (name);
}

} // namespace tessaron
