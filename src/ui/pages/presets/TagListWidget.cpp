/*
 * Shows tags as selectable rows and ties them to the tags held in the plugin state. A click
 * travels from the item to its parent row and on to the list, which flips its entry and emits
 * _on_item_toggled; on_tag_clicked() turns that into a change of the state. The way back is
 * _on_tags_changed, on which refresh_selection() sets the rows from the state. Lists and tag
 * groups are matched by index through list_id(), and a group without a list is passed over.
 */
#include "ui/pages/presets/TagListWidget.h"

#include "model/TheModel.h"
#include "ui/framework/PluginUi.h"

namespace tessaron
{

//==============================================================================
TagListItem::TagListItem (TagListWidget* list_, int row)
    : Layoutable (list_ != nullptr ? list_->editor : nullptr, this, LayoutMargins {}),
      row_index (row),
      list (list_)
{
    set_tooltip ("Click to toggle selection. Right-click to 'solo' selection.");
    observer._on_hover_changed.connect (this, [this] (bool) { repaint(); });
}

TagListItem::~TagListItem()
{
    Receiver::disconnect();
}

void TagListItem::paint (juce::Graphics& g)
{
    if (list == nullptr)
        return;

    juce::Colour colour;
    if (list->is_selected (row_index))
        colour = list->selected_colour.colour();
    else if (observer.hovered.get())
        colour = list->hoover_clr.colour();
    else
        colour = list->normal_colour.colour();

    g.setColour (colour);
    g.setFont ((float) getHeight() * list->text_h);

    // The margin is 3 % of the width but at least 2 pixels: a width of 250 gives 7, a width of 50
    // gives 1 and so 2.
    const int x = juce::jmax (2, (int) ((float) getWidth() * 0.03f));
    g.drawText (list->item_text (row_index), juce::Rectangle<int> (x, 0, getWidth(), getHeight()), juce::Justification::topLeft,
                true);
}

// juce gives mouse events to the component hit, here the item lying over the row, so they must be
// handed on. The position is converted to the row's coordinates first, and the call through the
// member pointer still reaches the row's own override.
void TagListItem::pass_on (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (auto* row = getParentComponent())
        (row->*handler) (e.getEventRelativeTo (row));
}

void TagListItem::mouseDown (const juce::MouseEvent& e)
{
    pass_on (e, &juce::Component::mouseDown);
}
void TagListItem::mouseDrag (const juce::MouseEvent& e)
{
    pass_on (e, &juce::Component::mouseDrag);
}
void TagListItem::mouseUp (const juce::MouseEvent& e)
{
    pass_on (e, &juce::Component::mouseUp);
}

//==============================================================================
TagListWidget::TagListWidget (PluginUi* editor_ui)
    : SemiSimpleListBox<TagListItem> (editor_ui)
{
    add_string_param ("normal_clr", &normal_colour.name);
    add_string_param ("sel_clr", &selected_colour.name);
    add_float_param ("text_h", &text_h);

    _on_row_clicked.connect (this, [this] (int row) {
        if (! juce::isPositiveAndBelow (row, entries.size()))
            return;

        auto& entry = entries.getReference (row);
        // Flipped before the signal, so is_selected() already gives handlers the new value.
        entry.selected = ! entry.selected;
        _on_item_toggled.emit (row, entry.selected);
        repaint();
        list.repaint();
    });
}

TagListWidget::~TagListWidget()
{
    Receiver::disconnect();
}

int TagListWidget::add_item (const juce::String& text, bool selected)
{
    // entries and the base list must grow and shrink together, as one row index addresses both.
    entries.add ({ text, selected });
    SimpleListBox::add_item (text);
    return entries.size() - 1;
}

void TagListWidget::clear()
{
    entries.clear();
    SimpleListBox::clear();
}

void TagListWidget::set_selected (int row, bool selected)
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    // Emits no _on_item_toggled: refresh_selection() uses this method, and a signal would send the
    // state's own tags back to it as clicks.
    entries.getReference (row).selected = selected;
    repaint();
    list.repaint();
}

bool TagListWidget::is_selected (int row) const
{
    return juce::isPositiveAndBelow (row, entries.size()) && entries.getReference (row).selected;
}

juce::String TagListWidget::item_text (int row) const
{
    return juce::isPositiveAndBelow (row, entries.size()) ? entries.getReference (row).text : juce::String();
}

//==============================================================================
TagsUixBase::TagsUixBase (PluginUi& e, TheModel& m)
    : UixBase (e)
{
    model = &m;
}

TagsUixBase::~TagsUixBase()
{
    Receiver::disconnect();
}

void TagsUixBase::link_state()
{
    // Asynchronous, so the refresh does not run in the middle of a change, such as between the
    // right-click steps of on_tag_clicked().
    if (model != nullptr && model->plugin_state != nullptr)
        model->plugin_state->_on_tags_changed.connect_async (this, [this] { refresh_selection(); });
}

void TagsUixBase::link_widgets()
{
    if (model == nullptr || model->tag_groups == nullptr)
        return;

    const auto& groups = *model->tag_groups;
    for (int i = 0; i < groups.get_num_groups(); ++i)
    {
        auto* list = get_typed<TagListWidget> (list_id (i));
        if (list == nullptr)
            continue;

        const auto tags = groups.group (i).tags;
        list->_on_item_toggled.connect (this, [this, tags, list] (int row, bool selected) {
            on_tag_clicked (tags, list, row, selected);
        });
    }
}

void TagsUixBase::sync_widgets()
{
    if (model == nullptr || model->tag_groups == nullptr)
        return;

    const auto& groups = *model->tag_groups;
    for (int i = 0; i < groups.get_num_groups(); ++i)
        fill_group_list (list_id (i), groups.group (i));

    // The rows have just been added unselected, so the state's tags are applied last.
    refresh_selection();
}

void TagsUixBase::fill_group_list (const juce::String& id, const TagGroup& group)
{
    auto* list = get_typed<TagListWidget> (id);
    if (list == nullptr)
        return;

    for (const auto& tag : group.tags)
        list->add_item (tag, false);

    set_label_text (id + "_label", group.name);
}

void TagsUixBase::refresh_selection()
{
    if (model == nullptr || model->tag_groups == nullptr || model->plugin_state == nullptr)
        return;

    const auto tags = model->plugin_state->get_tags();
    for (int i = 0; i < model->tag_groups->get_num_groups(); ++i)
    {
        auto* list = dynamic_cast<TagListWidget*> (get_kit().find_component (list_id (i)));
        if (list == nullptr)
            continue;

        // Rows are matched by text, with regard to case; a tag listed in two groups is selected in
        // both.
        for (int row = 0; row < list->item_count(); ++row)
            list->set_selected (row, tags.contains (list->item_text (row)));
    }
}

void TagsUixBase::on_tag_clicked (const juce::StringArray& group_tags, TagListWidget* list, int row, bool selected)
{
    if (model == nullptr || model->plugin_state == nullptr || list == nullptr)
        return;

    auto& state = *model->plugin_state;
    const auto tag = list->item_text (row);

    if (is_right_click_or_modifier())
    {
        begin_undo_transaction ("Set tag '" + tag + "' as only tag in group ");
        // Removing comes before get_tags(), so the list read back lacks this group. With group A,
        // B, C and sound tags A, B, X, a right click on C leaves X and then sets X, C. The
        // selected argument plays no part here: the clicked tag ends up set even if the click has
        // just flipped its row off.
        state.remove_tags (group_tags);
        auto tags = state.get_tags();
        tags.add (tag);
        state.set_tags (tags);
        end_undo_transaction();
        return;
    }

    if (selected)
        state.add_tag (tag);
    else
        state.remove_tag (tag);
}

} // namespace tessaron
