/*
 * Shows the presets as a grid that fills column by column and scrolls sideways by whole columns.
 * The juce table has fixed rows and columns; first_column says which preset column its first one
 * shows, and refreshComponentForCell turns a cell into an index into presets. Each cell item knows
 * just its index and asks the widget for name, favourite and selection through callbacks, while
 * its clicks come back through forward, which attaches the preset. A change of first_column or
 * presets needs updateContent, so that the items receive their new indices, and then a repaint.
 */
#include "ui/pages/presets/PresetTableWidget.h"

#include "presets/PresetListPieces.h"
#include "ui/framework/kit/ResourceImage.h"

#include <cmath>

namespace tessaron
{

namespace
{
// The recolouring is done on a copy, so the loaded icon stays as it was. Only pure white parts
// take the colour, and a missing icon gives a null pointer, which paint skips.
std::shared_ptr<juce::Drawable> recoloured_icon (const char* name, juce::Colour colour)
{
    auto icon = load_binary_svg (name);
    if (icon == nullptr)
        return {};

    std::shared_ptr<juce::Drawable> copy (icon->createCopy());
    copy->replaceColour (juce::Colours::white, colour);
    return copy;
}
} // namespace

//==============================================================================
PresetTableItem::PresetTableItem (PresetTableWidget* owner_, int index_)
    : Layoutable (owner_ != nullptr ? owner_->editor : nullptr, this, LayoutMargins {}),
      owner (owner_),
      index (index_)
{
    if (owner != nullptr)
    {
        // The icons are coloured once per item; a later change of the owner's star colours reaches
        // only items made after it.
        fav_on_image = recoloured_icon ("fav_on_svg", owner->fav_on_clr.colour());
        fav_off_image = recoloured_icon ("fav_off_svg", owner->fav_off_clr.colour());
    }

    observer._on_hover_changed.connect (this, [this] (bool) { repaint(); });
}

PresetTableItem::~PresetTableItem()
{
    Receiver::disconnect();
}

void PresetTableItem::set_index (int new_index)
{
    index = new_index;
    set_tooltip (get_tooltip_text ? get_tooltip_text (index) : juce::String());
}

int PresetTableItem::star_area_width (int width, float fav_w)
{
    // The text part is what gets truncated, so the star area gains the odd pixel: with fav_w 0.25
    // a width of 100 gives 25, and 101 gives 101 - 75 = 26.
    return juce::jmax (width - (int) ((1.0f - fav_w) * (float) width), 0);
}

juce::Rectangle<int> PresetTableItem::star_bounds (int width, int height, float fav_w)
{
    const int f = star_area_width (width, fav_w);
    const int s = star_size (height);
    return { (f - s) / 2, (height - s) / 2, s, s };
}

float PresetTableItem::star_hit_limit (int width, int height, float fav_w)
{
    // The limit is the star's right edge plus a fifth of its size. An area of 50 and a star of 20
    // give 15 + 20 + 4 = 39, and a press anywhere left of that counts as the star.
    const int f = star_area_width (width, fav_w);
    const int s = star_size (height);
    return (float) ((f - s) / 2 + s) + 0.2f * (float) s;
}

int PresetTableItem::text_start (int width, float fav_w)
{
    // The text starts after the star area plus 3 % of the rest, at least 2 pixels: a width of 200
    // with fav_w 0.25 gives 50 + 4 = 54.
    const int t0 = (int) (fav_w * (float) width);
    const int tw = juce::jmax (width - t0, 0);
    return t0 + juce::jmax (2, (int) (0.03f * (float) tw));
}

void PresetTableItem::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const int w = getWidth();
    const int h = getHeight();
    const float fav_w = owner->fav_w;

    const bool fav = is_favourite && is_favourite (index);
    if (auto& image = fav ? fav_on_image : fav_off_image)
        image->drawWithin (g, star_bounds (w, h, fav_w).toFloat(), juce::RectanglePlacement::fillDestination, 1.0f);

    // Selection wins over hovering, and hovering over the normal colour.
    juce::Colour colour;
    if (is_selected && is_selected (index))
        colour = owner->sel_clr.colour();
    else if (observer.hovered.get())
        colour = owner->hoover_clr.colour();
    else
        colour = owner->normal_clr.colour();

    const auto name = get_name ? get_name (index) : juce::String();

    // Every name is drawn at the grid's own size; one too long for its cell is cut at a word.
    const int x = text_start (w, fav_w);
    const int box_w = juce::jmax (w - x, 0);
    const juce::Font font ((float) h * owner->text_h);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (shown_name (name, font, (float) box_w), juce::Rectangle<int> (x, 0, box_w, h), juce::Justification::centredLeft,
                false);
}

juce::String PresetTableItem::shown_name (const juce::String& name, const juce::Font& font, float box_width)
{
    if (font.getStringWidthFloat (name) <= box_width)
        return name;

    const juce::String ellipsis = juce::String::charToString (0x2026);
    const auto fits = [&] (const juce::String& text) { return font.getStringWidthFloat (text + ellipsis) <= box_width; };

    // Words are dropped from the end until the rest fits together with the ellipsis: "Deep Space
    // Pad" is tried as "Deep Space…" and then as "Deep…".
    for (int cut = name.lastIndexOfChar (' '); cut > 0; cut = name.substring (0, cut).lastIndexOfChar (' '))
    {
        const auto words = name.substring (0, cut).trimEnd();
        if (words.isNotEmpty() && fits (words))
            return words + ellipsis;
    }

    // Not even the first word fits, so single characters are dropped; at length 0 the ellipsis
    // stands alone.
    int length = name.length() - 1;
    while (length > 0 && ! fits (name.substring (0, length)))
        --length;
    return name.substring (0, length) + ellipsis;
}

void PresetTableItem::mouseDown (const juce::MouseEvent& e)
{
    if (owner == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        _on_right_clicked.emit (index);
        return;
    }

    if (star_hit_limit (getWidth(), getHeight(), owner->fav_w) > e.position.x)
    {
        _on_fav_clicked.emit (index);
        return;
    }

    if (e.getNumberOfClicks() == 1)
    {
        // The click is held back for 700 ms, and later presses of a multiple click start no timer,
        // so a double click loads once. The cell may be deleted in the meantime, hence the safe
        // pointer.
        juce::Component::SafePointer<PresetTableItem> safe (this);
        juce::Timer::callAfterDelay (700, [safe] {
            if (safe != nullptr)
                safe->_on_clicked.emit (safe->index);
        });
    }
}

void PresetTableItem::mouseDoubleClick (const juce::MouseEvent&)
{
    _on_double_clicked.emit (index);
}

//==============================================================================
PresetTableWidget::PresetTableWidget (PluginUi* editor_ui, std::shared_ptr<PresetCollection> favourites_)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      scroll_listener (std::make_unique<PresetTableScrollBarListener>()),
      favourites (std::move (favourites_)),
      last_wheel_time (juce::Time::currentTimeMillis())
{
    addAndMakeVisible (table);
    table.setModel (this);

    // The columns come from n_cols as it is now: the layout's values arrive later.
    for (int i = 1; (float) i <= n_cols; ++i)
        table.getHeader().addColumn ("col_" + juce::String (i), i, 100, 30);
    // The header stays invisible but still holds the columns and their widths.
    table.setHeaderHeight (0);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (scroll_bar);
    // The scroll bar counts in columns, so one step moves the grid by one column.
    scroll_bar.setSingleStepSize (1.0);
    scroll_bar.setAutoHide (true);
    scroll_bar.setColour (juce::ScrollBar::thumbColourId, ColourRegistry::colour ("preset_widget_scrollbar"));

    scroll_listener->on_moved = [this] (juce::ScrollBar*, double start) { scroll_to_column ((int) start); };
    scroll_bar.addListener (scroll_listener.get());

    add_string_param ("normal_clr", &normal_clr.name);
    add_string_param ("sel_clr", &sel_clr.name);
    add_string_param ("table_clr", &table_clr.name);
    add_string_param ("hoover_clr", &hoover_clr.name);
    add_float_param ("n_cols", &n_cols);
    add_float_param ("n_rows", &n_rows);
    add_float_param ("text_h", &text_h);
    add_float_param ("fav_w", &fav_w);
    add_float_param ("scrollbar_h", &scrollbar_h);

    // Painting is cached as an image, so a change in the widget's own state shows only after
    // repaint().
    setBufferedToImage (true);
}

PresetTableWidget::~PresetTableWidget()
{
    Receiver::disconnect();
    // The bar and the table hold plain pointers to the listener and to this widget, so both are
    // detached before any member is destroyed.
    scroll_bar.removeListener (scroll_listener.get());
    table.setModel (nullptr);
}

int PresetTableWidget::rows() const
{
    // A layout may write anything: at least one row, and a count that fits an int.
    if (! std::isfinite (n_rows))
        return 1;
    return (int) juce::jlimit (1.0f, 100000.0f, n_rows);
}

int PresetTableWidget::count_columns() const
{
    // A part-filled column counts in full: 25 presets in 10 rows make 3 columns. An empty list
    // makes 0.
    return (int) std::ceil ((float) presets.size() / (float) rows());
}

int PresetTableWidget::last_first_column() const
{
    const float visible = std::isfinite (n_cols) ? n_cols : 0.0f;
    // This is the furthest the wheel may scroll: 12 columns with 4 visible give 8, and 3 columns
    // with 4 visible give 0.
    return juce::jmax ((int) ((float) count_columns() - visible), 0);
}

void PresetTableWidget::set_presets (const juce::Array<PresetInfo>& list)
{
    const bool replaced = ! preset_lists_equal (presets, list);
    if (replaced)
    {
        presets = list;
        first_column = 0;
        // With 12 columns and 4 visible the limit is 9, so the range of one column set below can
        // start anywhere from 0 to 8, matching last_first_column.
        scroll_bar.setRangeLimits (0.0, (double) juce::jmax ((int) ((float) count_columns() - n_cols + 1.0f), 0),
                                   juce::dontSendNotification);
        scroll_bar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);
    }

    // An unchanged list keeps its scroll position; only the selection is looked up again.
    select_current (replaced);
    table.updateContent();
    repaint();
}

void PresetTableWidget::set_current_file (const juce::String& path)
{
    current_file = path;
    select_current (true);
    repaint();
}

void PresetTableWidget::select_current (bool scroll)
{
    // The selection stays -1 if the current file isn't in the list; if it is there twice, the
    // first entry wins.
    selected_index = -1;

    for (int i = 0; i < presets.size(); ++i)
    {
        if (presets.getReference (i)->file.getFullPathName() == current_file)
        {
            selected_index = i;
            break;
        }
    }

    if (! scroll || selected_index < 0)
        return;

    // c is the selected preset's column counted from 1, and last is the last visible one. With 10
    // rows, 4 columns and first_column 0, index 57 gives c = 6 and last = 4, so first_column
    // becomes 2 and columns 3 to 6 show. The grid moves no further than it must.
    const int c = (int) ((float) selected_index / (float) rows() + 1.0f);
    const int last = (int) ((float) first_column + n_cols);

    if (c > last)
        first_column = first_column - last + c;
    else if (c < first_column + 1)
        first_column = c - 1;

    scroll_to_column (first_column);
}

// The column is taken as given, so callers have to keep it in range. The bar is moved without
// notification, since its listener calls this method.
void PresetTableWidget::scroll_to_column (int column)
{
    first_column = column;
    const double length = juce::jmax (0.0, scroll_bar.getCurrentRangeSize());
    scroll_bar.setCurrentRange ((double) column, (double) column + length, juce::dontSendNotification);
    table.updateContent();
    repaint();
}

juce::String PresetTableWidget::get_name (int index) const
{
    return juce::isPositiveAndBelow (index, presets.size()) ? presets.getReference (index)->name : juce::String();
}

juce::String PresetTableWidget::get_display_text (int index) const
{
    return juce::isPositiveAndBelow (index, presets.size()) ? preset_display_text (presets.getReference (index)) : juce::String();
}

bool PresetTableWidget::is_favourite (int index) const
{
    if (! juce::isPositiveAndBelow (index, presets.size()) || favourites == nullptr)
        return false;

    // The keys are read at each call, so a repaint is enough to show a changed favourite.
    return favourites->keys.contains (presets.getReference (index)->location_key);
}

juce::Component* PresetTableWidget::get_cell_component (int index)
{
    const int r = rows();
    // This reverses the mapping in refreshComponentForCell: with 10 rows and first_column 2, index
    // 23 lies in preset column 3, which is table column 1, at row 3.
    const int column_id = (int) ((float) index / (float) r + 1.0f) - first_column;
    // Cells without an entry hold the table's own placeholder, which is no item.
    return dynamic_cast<PresetTableItem*> (table.getCellComponent (column_id, index % r));
}

int PresetTableWidget::getNumRows()
{
    // The grid's height is fixed whatever the list holds; cells past its end stay empty.
    return rows();
}

void PresetTableWidget::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (table_clr.colour());
}

void PresetTableWidget::forward (Signal<PresetInfo, int>& signal, int index)
{
    // A click can arrive after its delay, when the list may already be shorter.
    if (juce::isPositiveAndBelow (index, presets.size()))
        signal.emit (presets[index], index);
}

juce::Component* PresetTableWidget::refreshComponentForCell (int row, int column_id, bool, juce::Component* existing)
{
    // Table columns count from 1. With 10 rows and first_column 2, column 1 and row 3 give index
    // 23.
    const int index = (int) ((float) (column_id - 1 + first_column) * (float) rows() + (float) row);

    if (index >= presets.size() || index < 0)
    {
        // The table hands over the existing component, so one that isn't returned must be deleted
        // here. With 25 presets, the last cells of the third column end up on this path.
        delete existing;
        return nullptr;
    }

    if (auto* item = dynamic_cast<PresetTableItem*> (existing))
    {
        // A reused item keeps its callbacks and connections and needs only the new index.
        item->set_index (index);
        return item;
    }

    delete existing;

    auto* item = new PresetTableItem (this, index);
    item->get_name = [this] (int i) { return get_name (i); };
    item->get_tooltip_text = [this] (int i) { return get_display_text (i); };
    item->is_favourite = [this] (int i) { return is_favourite (i); };
    item->is_selected = [this] (int i) { return is_selected (i); };

    item->_on_fav_clicked.connect (this, [this] (int i) { forward (_on_fav_clicked, i); });
    item->_on_clicked.connect (this, [this] (int i) { forward (_on_preset_clicked, i); });
    item->_on_right_clicked.connect (this, [this] (int i) { forward (_on_preset_right_clicked, i); });
    item->_on_double_clicked.connect (this, [this] (int i) { forward (_on_preset_double_clicked, i); });

    // The constructor already has the index, but the tooltip can be fetched only now that its
    // callback is set.
    item->set_index (index);
    return item;
}

void PresetTableWidget::resized()
{
    table.setBounds (getLocalBounds());

    const float visible = std::isfinite (n_cols) ? juce::jlimit (0.0f, 1000.0f, n_cols) : 0.0f;
    for (int i = 1; (float) i <= visible; ++i)
        if (visible > 0.0f)
            table.getHeader().setColumnWidth (i, (int) ((float) table.getWidth() / visible));

    const int h = table.getHeight() - table.getHeaderHeight();
    const float fraction = std::isfinite (scrollbar_h) ? juce::jlimit (0.0f, 1.0f, scrollbar_h) : 0.0f;
    // A height of 405 with scrollbar_h 0.125 and 10 rows gives a bar of 50 and rows of 35. The
    // table is then cut to 350 and the bar sits directly below it, leaving 5 pixels unused.
    const int bar_h = (int) ((float) h * fraction);
    const int row_h = juce::jmax (1, (h - bar_h) / rows());
    table.setRowHeight (row_h);

    const int table_h = rows() * row_h;
    table.setSize (table.getWidth(), table_h);
    scroll_bar.setBounds (0, table_h, table.getWidth(), bar_h);
}

void PresetTableWidget::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto now = now_ms();
    // A smooth wheel sends many small events, so after a step they are ignored for half a second;
    // a notched wheel moves one column per event.
    if (wheel.isSmooth && now - last_wheel_time < 500)
        return;

    // The stronger axis decides. The horizontal one is negated so that a positive delta means one
    // column back on either axis.
    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;

    if (juce::approximatelyEqual (delta, 0.0f))
        return;

    if (delta > 0.0f)
        scroll_to_column (juce::jmax (first_column - 1, 0));
    else
        scroll_to_column (juce::jmin (first_column + 1, last_first_column()));

    last_wheel_time = now;
}

} // namespace tessaron
