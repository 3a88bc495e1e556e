#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tessaron
{

/** A one-column list of text rows that fits its layout cell: the row height follows from the
    cell height and `n_rows`, single rows can have colours of their own, one row can be
    highlighted, and clicks are published as signals. */
class SimpleListBox : public juce::ListBoxModel, public juce::Component, public Layoutable
{
public:
    explicit SimpleListBox (PluginUi* editor);
    ~SimpleListBox() override;

    int getNumRows() override { return items.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    virtual void clear();

    void paint (juce::Graphics&) override {}
    void resized() override;

    void add_item (const juce::String& text);
    void set_items (juce::StringArray texts);
    void set_highlighted_row (int row);
    void set_row_colour (int row, ColourRegistry::ARGB colour);
    /** The list's widget of that row while the row is on screen and has one, else null. */
    juce::Component* get_row_component (int row) const;

    /** The row height the cell height gives: the height divided by int(n_rows + 1), at least 1;
        a divisor below 1 (n_rows below 0, or not a number) counts as 1. */
    static int row_height_for (int cell_height, float n_rows);

    juce::StringArray items;
    juce::ListBox list { juce::String(), nullptr };
    NamedColour txt_clr { "shade6" };
    NamedColour hoover_clr { "lb_hoover_clr" };
    Signal<int> _on_row_clicked { "SimpleListBox::_on_row_clicked" };
    Signal<int> _on_row_right_clicked { "SimpleListBox::_on_row_right_clicked" };
    Signal<int> _on_row_left_clicked { "SimpleListBox::_on_row_left_clicked" };
    Signal<int, int> _on_row_left_clicked_at { "SimpleListBox::_on_row_left_clicked_at" };
    Signal<int> _on_row_double_clicked { "SimpleListBox::_on_row_double_clicked" };
    std::map<int, ColourRegistry::ARGB> row_colours;
    int highlighted_row = -1;
    float n_rows = 8.0f;

protected:
    void apply_row_height();
    void refresh();
};

/** A list box whose rows are widgets of their own (RowWidget: a component with a public int
    `row_index`), which the derived list makes in make_row_widget. A widget that the list reuses
    for another row gets that row's index. */
template <typename RowWidget>
class SemiSimpleListBox : public SimpleListBox
{
public:
    using SimpleListBox::SimpleListBox;

    /** A new widget for the row; the list owns it. */
    virtual RowWidget* make_row_widget (int row) = 0;

    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override
    {
        juce::ignoreUnused (selected);

        if (row < 0 || row >= items.size())
        {
            delete existing;
            return nullptr;
        }

        if (existing == nullptr)
            return make_row_widget (row);

        auto* widget = dynamic_cast<RowWidget*> (existing);
        if (widget == nullptr)
        {
            delete existing;
            return make_row_widget (row);
        }

        widget->row_index = row;
        return widget;
    }
};

} // namespace tessaron
