/*
 * Shows the preset browser as an overlay on the editor and keeps its widgets in step with the
 * model. The dialog registers its lists, table and favourites button in its own kit, and the page
 * looks them up there by name. User input goes from a widget through the page to the model's
 * preset browser, whose change signal comes back to update_header and update_filter_slots, which
 * redraw from the browser's state. The page must therefore be created before the kit is built and
 * linked after it, and it has to go before the kit's widgets do.
 */
#include "ui/pages/presets/PresetDialog.h"

#include "model/TheModel.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/pages/presets/DialogKit.h"
#include "ui/pages/presets/PresetTableWidget.h"
#include "ui/pages/presets/TagListWidget.h"
#include "ui/widgets/buttons/ToggleButtons.h"

#include <cmath>

namespace tessaron
{

//==============================================================================
PresetDialog::PresetDialog (PluginUi* editor_ui)
    : V_Layout (editor_ui, LayoutMargins {})
{
    // Without an editor or a model there is no page; the widgets are still built, but nothing
    // fills or connects them.
    auto the_model = editor_ui != nullptr ? get_the_model (*editor_ui) : nullptr;
    if (the_model != nullptr)
        page = std::make_unique<PresetDialogUix> (*editor_ui, *the_model, kit);

    if (editor_ui != nullptr && editor_ui->kit != nullptr)
        ogl_master = editor_ui->kit->get_component_or_fail ("ogl_master");
    add_float_param ("top", &top);
    add_float_param ("bottom", &bottom);

    std::shared_ptr<PresetCollection> favourites;
    if (the_model != nullptr && the_model->collections != nullptr && the_model->collections->index_of_faved() >= 0)
        favourites = the_model->collections->get_favourites();

    kit.add_component ("PresetDialog", this, false);
    for (int i = 0; i < 4; ++i)
        kit.add_component ("preset_slot_" + juce::String (i), new TagListWidget (editor_ui), true);
    kit.add_component ("preset_table", new PresetTableWidget (editor_ui, favourites), true);
    kit.add_component ("preset_fav",
                       new SvgToggleButton (editor_ui, load_binary_svg ("fav_on_svg"), load_binary_svg ("fav_off_svg")), true);

    build_dialog_kit<PresetDialog> (*this, editor_ui, {}, [this] (bool was_shown) {
        // The labels are the layout's and new after a rebuild: they get their texts again.
        if (page != nullptr)
            page->sync_widgets();
        if (was_shown)
            attach();
    });

    if (page != nullptr)
    {
        // The signals report later changes only, so the widgets are filled once by hand after
        // linking.
        page->link_signals();
        page->link_widgets();
        page->sync_widgets();
    }
}

PresetDialog::~PresetDialog()
{
    Receiver::disconnect();
    // The page first: its connections reach into the kit's widgets.
    page.reset();
    close();
}

bool PresetDialog::is_attached() const
{
    // Being attached is read from the parent relation, not from a flag, so close can be called on
    // a dialog that isn't shown.
    return ogl_master != nullptr && getParentComponent() == ogl_master;
}

void PresetDialog::attach()
{
    setVisible (true);
    if (ogl_master != nullptr)
    {
        ogl_master->addAndMakeVisible (this);
        // The master may have changed size while the dialog was detached, so the bounds are worked
        // out again.
        resized();
    }
}

void PresetDialog::close()
{
    if (is_attached())
        ogl_master->removeChildComponent (this);
}

void PresetDialog::mouseDown (const juce::MouseEvent&)
{
    close();
}

void PresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (background.colour());
}

void PresetDialog::resized()
{
    if (ogl_master != nullptr)
    {
        // Both fractions count inwards from their own edge. With a height of 600, top 0.1 and
        // bottom 0.2, a is 60 and b is 480, so the cover starts at 60 and is 420 high. If the two
        // overlap, the height becomes 0 and not negative.
        const auto h = (float) ogl_master->getHeight();
        const auto a = h * top;
        const auto b = (1.0f - bottom) * h;
        const juce::Rectangle<int> wanted (0, (int) std::round (juce::jmin (a, b)), ogl_master->getWidth(),
                                           (int) std::round (juce::jmax (b - a, 0.0f)));
        // The comparison ends the recursion: the nested call finds the wanted bounds and goes on
        // to the layout.
        if (getBounds() != wanted)
        {
            setBounds (wanted); // comes back here with the bounds in place
            return;
        }
    }

    V_Layout::resized();
}

//==============================================================================
PresetDialogUix::PresetDialogUix (PluginUi& e, TheModel& m, UiKit& dialog_kit)
    : UixBase (e),
      kit (&dialog_kit)
{
    model = &m;
}

PresetDialogUix::~PresetDialogUix()
{
    Receiver::disconnect();
}

void PresetDialogUix::link_signals()
{
    if (model->preset_browser != nullptr)
        model->preset_browser->on_list_changed.connect (this, [this] {
            update_header();
            update_filter_slots();
        });

    // A new sound can change which preset is current but not the filters, so the header alone is
    // updated.
    model->_on_sound_changed.connect (this, [this] { update_header(); });
}

void PresetDialogUix::link_widgets()
{
    link_filter_slots();
    link_reset();

    if (auto* table = get_typed<PresetTableWidget> ("preset_table"))
    {
        table->_on_preset_clicked.connect (this, [this] (PresetInfo entry, int) {
            load_preset_file (entry->file.getFullPathName(), {});
        });
        table->_on_fav_clicked.connect (this, [this] (PresetInfo entry, int) { toggle_favourite (entry); });
        table->_on_preset_right_clicked.connect (this, [this] (PresetInfo entry, int index) { show_preset_menu (entry, index); });
        // The first press of a double click has already started the table's delayed single click.
        // That still loads the preset after the dialog has closed, because closing only detaches
        // the dialog and its table lives on.
        table->_on_preset_double_clicked.connect (this, [this] (PresetInfo, int) {
            if (auto* dialog = get_kit().get_or_fail<PresetDialog> ("PresetDialog"))
                dialog->close();
        });
    }

    const int faved = model->collections != nullptr ? model->collections->index_of_faved() : -1;
    for (auto id : { "preset_fav", "preset_fav_label" })
        on_mouse_up (id, [this, faved] {
            if (model->preset_browser != nullptr)
                model->preset_browser->toggle_location_selection (faved);
        });
}

void PresetDialogUix::sync_widgets()
{
    update_header();
    update_filter_slots();
}

void PresetDialogUix::link_filter_slots()
{
    auto browser = model->preset_browser;
    if (browser == nullptr)
        return;

    for (int i = 0; i < browser->slots.size(); ++i)
    {
        // The dialog makes four lists; a browser with more slots than that ends the loop here.
        auto* list = get_typed<TagListWidget> ("preset_slot_" + juce::String (i));
        if (list == nullptr)
            break;

        // The row's text is what the browser filters by. A plain click makes it the slot's sole
        // choice, while a right click or modifier adds or removes it beside the others.
        list->_on_item_toggled.connect (this, [this, i, list] (int row, bool) {
            const auto text = list->item_text (row);
            if (auto b = model->preset_browser)
            {
                if (is_right_click_or_modifier())
                    b->toggle_in_slot (i, text);
                else
                    b->solo_in_slot (i, text);
            }
        });
    }
}

void PresetDialogUix::link_reset()
{
    auto browser = model->preset_browser;
    if (browser == nullptr)
        return;

    // Each handler clears just its own slot i, so a full reset needs on_mouse_down to keep the
    // earlier handlers for the same id.
    for (int i = 0; i < browser->slots.size(); ++i)
        on_mouse_down ("reset", [this, i] {
            if (auto b = model->preset_browser)
            {
                b->clear_slot (i);
                b->location.clear();
            }
        });
}

void PresetDialogUix::update_header()
{
    auto browser = model->preset_browser;
    auto* table = dynamic_cast<PresetTableWidget*> (get_kit().find_component ("preset_table"));
    if (browser == nullptr || table == nullptr)
        return;

    // The path goes in first, because set_presets looks up the selected row by comparing the new
    // list with it.
    table->set_current_file (model->get_patch_file().getFullPathName());
    table->set_presets (browser->get_shown());

    const int n = browser->get_shown().size();
    // An empty list blanks the label, 1 gives "1 PRESET" and 12 gives "12 PRESETS".
    set_label_text ("preset_cnt", n > 0 ? juce::String (n) + (n == 1 ? " PRESET" : " PRESETS") : juce::String());

    const int faved = model->collections != nullptr ? model->collections->index_of_faved() : -1;
    const bool on = faved >= 0 && browser->location.is_selected (faved);
    // The button only mirrors the browser's location selection here, so no notification is sent.
    if (auto* fav = dynamic_cast<juce::Button*> (get_kit().find_component ("preset_fav")))
        fav->setToggleState (on, juce::dontSendNotification);
    set_label_text_colour ("preset_fav_label", on ? "fav_icon" : "text_off");
}

void PresetDialogUix::update_filter_slots()
{
    auto browser = model->preset_browser;
    if (browser == nullptr)
        return;

    for (int i = 0; i < browser->slots.size(); ++i)
    {
        auto filter = browser->filter_in_slot (i);
        // A slot without a filter keeps its label and items as they were.
        if (filter == nullptr)
            continue;

        set_label_text ("preset_slot_label_" + juce::String (i), filter->name);

        if (auto* list = get_typed<TagListWidget> ("preset_slot_" + juce::String (i)))
        {
            // The list is refilled from the filter, which holds the true selection, so the
            // highlighted rows can't drift from it.
            list->clear();
            for (const auto& choice : filter->choices)
                list->add_item (choice, filter->selected.contains (choice));
        }
    }
}

} // namespace tessaron
