/*
 * Shows a StringArray as rows of a juce::ListBox, with this object as both the list's parent
 * component and its model. Changes to the items go through refresh(), which makes the list count
 * its rows again and repaint; colour and highlight changes only repaint. The row height is worked
 * out again on each resize. Clicks come back from the list as model callbacks and leave as
 * signals, the specific ones before the general one.
 */
#include "ui/widgets/SimpleListBox.h"

#include <cmath>

namespace tessaron
{

SimpleListBox::SimpleListBox (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {})
{
    addAndMakeVisible (list);
    apply_row_height();
    list.updateContent();
    list.setModel (this);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    add_string_param ("txt_clr", &txt_clr.name);
    add_string_param ("hoover_clr", &hoover_clr.name);
    // A new n_rows shows only once apply_row_height() runs again, as it does in resized().
    add_float_param ("n_rows", &n_rows);
}

SimpleListBox::~SimpleListBox()
{
    // The list is a member and outlives this destructor's body, so it must drop its pointer to the
    // model first.
    list.setModel (nullptr);
    Receiver::disconnect();
}

int SimpleListBox::row_height_for (int cell_height, float n_rows_wanted)
{
    // int(n_rows + 1) as the divisor, kept at least 1 (and within int's range) whatever the
    // layout writes.
    const double wanted = (double) n_rows_wanted + 1.0;
    // With n_rows 8 and a cell 180 high, the divisor is 9 and a row is 20 high; 8.5 also gives 9.
    // NaN is caught first because the limits would not stop it and its cast to int is undefined.
    const double divisor = std::isnan (wanted) ? 1.0 : juce::jlimit (1.0, 1.0e9, std::trunc (wanted));
    return juce::jmax (1, cell_height / (int) divisor);
}

void SimpleListBox::apply_row_height()
{
    const int h = row_height_for (getHeight(), n_rows);
    list.setRowHeight (h);
    list.getViewport()->setSingleStepSizes (20, h);
}

void SimpleListBox::refresh()
{
    list.updateContent();
    repaint();
    list.repaint();
}

void SimpleListBox::resized()
{
    list.setBounds (0, 0, getWidth(), getHeight());
    apply_row_height();
    list.updateContent();
}

void SimpleListBox::clear()
{
    items.clear();
    refresh();
}

void SimpleListBox::add_item (const juce::String& text)
{
    items.add (text);
    refresh();
}

void SimpleListBox::set_items (juce::StringArray texts)
{
    items = std::move (texts);
    refresh();
}

void SimpleListBox::set_highlighted_row (int row)
{
    highlighted_row = row;
    repaint();
    list.repaint();
}

void SimpleListBox::set_row_colour (int row, ColourRegistry::ARGB colour)
{
    // Keyed by row index, not by text: the colour stays with the row number when the items change.
    row_colours[row] = colour;
    repaint();
    list.repaint();
}

juce::Component* SimpleListBox::get_row_component (int row) const
{
    return list.getComponentForRowNumber (row);
}

void SimpleListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A row with a widget of its own draws itself; text here would show up behind it.
    if (list.getComponentForRowNumber (row) != nullptr)
        return;

    juce::Colour colour;
    // A row's own colour wins over the highlight, and the highlight over txt_clr.
    if (auto found = row_colours.find (row); found != row_colours.end())
        colour = juce::Colour (found->second);
    else if (row == highlighted_row)
        colour = ColourRegistry::colour ("lb_select_clr");
    else
        colour = ColourRegistry::colour (txt_clr.name);

    g.setColour (colour);
    g.setFont ((float) list.getRowHeight() * 0.7f);
    g.drawText (items[row], juce::Rectangle<int> (2, 0, width, height), juce::Justification::centredLeft, true);
}

void SimpleListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // A true result from emit ends the click here, so _on_row_clicked stays silent for it.
        if (_on_row_right_clicked.emit (row))
            return;
    }
    else
    {
        if (_on_row_left_clicked.emit (row))
            return;
        if (_on_row_left_clicked_at.emit (row, (int) std::nearbyint (e.position.x)))
            return;
    }

    _on_row_clicked.emit (row);
}

void SimpleListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    _on_row_double_clicked.emit (row);
}

} // namespace tessaron
