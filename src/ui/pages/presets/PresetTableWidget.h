#pragma once

#include "foundation/signals/Signal.h"
#include "presets/PresetCollection.h"
#include "presets/PresetInfo.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PresetTableWidget;

// The scroll bar's listener of the presets layer (its header also declares a list-box template
// of the same name as the widgets' one, so only the table's source file includes it).
struct PresetTableScrollBarListener;

/** One cell of the preset grid: the favourite star and the preset's name. A press on the star
    and a right press report at once, a single click 700 ms after the press, a double click at
    once. */
class PresetTableItem : public juce::Component, public Layoutable
{
public:
    PresetTableItem (PresetTableWidget* owner, int index);
    ~PresetTableItem() override;

    void set_index (int new_index);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The width of the star area and the size of the star for a cell of that size. */
    static int star_area_width (int width, float fav_w);
    static int star_size (int height) { return (int) ((float) height * 0.8f); }
    static juce::Rectangle<int> star_bounds (int width, int height, float fav_w);
    /** Presses left of this x hit the star. */
    static float star_hit_limit (int width, int height, float fav_w);
    /** Where the name's text starts. */
    static int text_start (int width, float fav_w);

    /** The name as drawn in a box that wide with that font: whole when it fits, else cut after
        the last whole word that fits with an ellipsis behind it (inside a word only when its
        first word alone is too wide). The cell's tooltip holds the whole name. */
    static juce::String shown_name (const juce::String& name, const juce::Font& font, float box_width);

    Signal<int> _on_clicked { "PresetTableItem::_on_clicked" };
    Signal<int> _on_right_clicked { "PresetTableItem::_on_right_clicked" };
    Signal<int> _on_double_clicked { "PresetTableItem::_on_double_clicked" };
    Signal<int> _on_fav_clicked { "PresetTableItem::_on_fav_clicked" };

    PresetTableWidget* owner = nullptr;
    int index = -1;
    std::shared_ptr<juce::Drawable> fav_on_image;
    std::shared_ptr<juce::Drawable> fav_off_image;
    std::function<juce::String (int)> get_name;
    std::function<juce::String (int)> get_tooltip_text;
    std::function<bool (int)> is_favourite;
    std::function<bool (int)> is_selected;
};

/** The preset list of the preset dialog as a grid filled column by column: `n_rows` rows per
    column, `n_cols` visible columns, scrolled a whole column at a time by the scroll bar and the
    wheel. It marks the preset whose file is loaded and reports clicks on cells; it never loads,
    renames or stores anything itself. */
class PresetTableWidget : public juce::TableListBoxModel, public juce::Component, public Layoutable
{
public:
    PresetTableWidget (PluginUi* editor, std::shared_ptr<PresetCollection> favourites);
    ~PresetTableWidget() override;

    /** Replaces the list when it differs (the view then starts at the first column) and marks
        the current preset again either way. */
    void set_presets (const juce::Array<PresetInfo>& list);
    void set_current_file (const juce::String& path);
    void select_current (bool scroll);
    void scroll_to_column (int column);

    juce::String get_name (int index) const;
    juce::String get_display_text (int index) const;
    bool is_favourite (int index) const;
    bool is_selected (int index) const { return index == selected_index; }
    /** The cell that shows the entry, while it is on screen. */
    juce::Component* get_cell_component (int index);

    /** Grid columns the list fills. */
    int count_columns() const;
    /** The furthest first column: the grid's columns less the visible ones, at least 0. */
    int last_first_column() const;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int column_id, bool selected, juce::Component* existing) override;

    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    juce::TableListBox table;
    float n_cols = 3.0f;
    float n_rows = 16.0f;
    int first_column = 0;
    juce::ScrollBar scroll_bar { false };
    std::unique_ptr<PresetTableScrollBarListener> scroll_listener;
    NamedColour normal_clr { "preset_item" };
    NamedColour sel_clr { "preset_item_selected" };
    NamedColour table_clr { "shade0" };
    NamedColour hoover_clr { "shade5" };
    NamedColour fav_on_clr { "fav_icon" };
    NamedColour fav_off_clr { "fav_icon_off" };
    float text_h = 0.7f;
    float fav_w = 0.2f;
    float scrollbar_h = 0.01f;

    Signal<PresetInfo, int> _on_preset_clicked { "PresetTableWidget::_on_preset_clicked" };
    Signal<PresetInfo, int> _on_preset_right_clicked { "PresetTableWidget::_on_preset_right_clicked" };
    Signal<PresetInfo, int> _on_preset_double_clicked { "PresetTableWidget::_on_preset_double_clicked" };
    Signal<PresetInfo, int> _on_fav_clicked { "PresetTableWidget::_on_fav_clicked" };

    juce::Array<PresetInfo> presets;
    juce::String current_file;
    int selected_index = -1;
    std::shared_ptr<PresetCollection> favourites;
    juce::int64 last_wheel_time = 0;

    /** The wall clock of the wheel's pacing; tests replace it. */
    std::function<juce::int64()> now_ms = [] { return juce::Time::currentTimeMillis(); };

private:
    /** Forwards an item's report when its index still names an entry. */
    void forward (Signal<PresetInfo, int>& signal, int index);
    int rows() const;
};

} // namespace tessaron
