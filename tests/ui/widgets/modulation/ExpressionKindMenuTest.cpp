/*
 * Builds the kind menu with a recording callback, walks its entries and fires their actions, then
 * compares the labels and the reported kind and controller pairs. The one submenu is set aside and
 * walked afterwards.
 */
#include "modulation/sources/ModSrcMidi.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tessaron::test
{

TEST (ExpressionSources, KindMenuCallsBackWithKindAndController)
{
    std::vector<std::pair<int, int>> calls;
    auto menu = ModSrcExp::make_kind_menu ([&] (int kind, int cc) { calls.emplace_back (kind, cc); });

    juce::StringArray texts;
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::PopupMenu* controllers = nullptr;
    while (items.next())
    {
        auto& item = items.getItem();
        texts.add (item.isSeparator ? "-" : item.text);
        if (item.subMenu != nullptr)
            controllers = item.subMenu.get();
        else if (item.action)
            item.action();
    }

    EXPECT_EQ (texts.joinIntoString ("|"), "VEL|PRESS|MODW|SLIDE|PRESSLIDE|-|CC|-|GLIDE|PITCHBEND|LIFT");
    // MODW is kind 6 with controller 1, the same kind that the controller submenu reports; kinds
    // without a controller carry -1.
    const std::vector<std::pair<int, int>> expected { { 1, -1 }, { 0, -1 }, { 6, 1 },  { 2, -1 },
                                                      { 7, -1 }, { 3, -1 }, { 4, -1 }, { 5, -1 } };
    EXPECT_EQ (calls, expected);

    ASSERT_NE (controllers, nullptr);
    juce::PopupMenu::MenuItemIterator cc_items (*controllers);
    int k = 0;
    calls.clear();
    // k counts from 1, so entry 20 must report controller 20.
    while (cc_items.next())
        if (++k == 20)
            cc_items.getItem().action();
    EXPECT_EQ (k, 127);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], std::make_pair (6, 20));
}

} // namespace tessaron::test
