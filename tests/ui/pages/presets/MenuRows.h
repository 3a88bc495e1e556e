#pragma once

// A menu read back item by item, as the pages' tests check what a page offers.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron::test
{

/** One item of a menu: its text, ticks, enablement, picture, submenu and action. */
struct MenuRow
{
    juce::String text;
    bool separator = false;
    bool header = false;
    bool enabled = false;
    bool ticked = false;
    bool column_break = false;
    bool has_image = false;
    juce::Image image; // the picture when it is an image; otherwise null
    std::shared_ptr<juce::PopupMenu> sub;
    std::function<void()> action;
};

/** The items of a menu, in order. */
inline std::vector<MenuRow> rows_of (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuRow row;
        row.text = item.text;
        row.separator = item.isSeparator;
        row.header = item.isSectionHeader;
        row.enabled = item.isEnabled;
        row.ticked = item.isTicked;
        row.column_break = item.shouldBreakAfter;
        row.has_image = item.image != nullptr;
        if (auto* drawable = dynamic_cast<juce::DrawableImage*> (item.image.get()))
            row.image = drawable->getImage();
        row.action = item.action;
        if (item.subMenu != nullptr)
            row.sub = std::make_shared<juce::PopupMenu> (*item.subMenu);
        rows.push_back (row);
    }
    return rows;
}

/** The texts of a menu's rows; a separator reads "--". */
inline juce::StringArray texts_of (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& row : rows_of (menu))
        texts.add (row.separator ? juce::String ("--") : row.text);
    return texts;
}

/** The texts of a menu's items in order; a separator reads "---". */
inline juce::StringArray menu_texts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);
    return texts;
}

/** The texts of the rows joined by commas; a separator reads "--". */
inline juce::String texts_of (const std::vector<MenuRow>& rows)
{
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add (row.separator ? juce::String ("--") : row.text);
    return texts.joinIntoString (",");
}

/** The first row whose text starts with the given one; null when none does. */
inline const MenuRow* find_row (const std::vector<MenuRow>& rows, const juce::String& start)
{
    for (const auto& row : rows)
        if (row.text.startsWith (start))
            return &row;
    return nullptr;
}

} // namespace tessaron::test
