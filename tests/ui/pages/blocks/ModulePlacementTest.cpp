// The module row of the shipped editor, read from its pixels: the first module stands clear of
// the tab's frame, and every module's on switch draws its dot whole.

#include "ui/DrawnText.h"
#include "ui/pages/EditorPagesFixture.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/SectionHelper.h"
#include "ui/pages/blocks/BlockWidget.h"

namespace tessaron
{
namespace
{

struct ModulePlacement : test::EditorPages
{
};

/** The colour most pixels on the ring one pixel outside the area show. */
juce::Colour ground_around (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    const auto ring = area.expanded (1);
    for (int y = ring.getY(); y < ring.getBottom(); ++y)
        for (int x = ring.getX(); x < ring.getRight(); ++x)
            if (! area.contains (x, y) && image.getBounds().contains (x, y))
                ++counts[image.getPixelAt (x, y).getARGB()];
    juce::uint32 best = 0;
    int most = -1;
    for (const auto& [argb, n] : counts)
        if (n > most)
            most = n, best = argb;
    return juce::Colour (best);
}

/** The smallest rectangle holding the pixels of the area that stand out from the ground. */
juce::Rectangle<int> ink_in (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    juce::Rectangle<int> ink;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test::contrast_ratio (image.getPixelAt (x, y), ground) > 1.6)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

TEST_F (ModulePlacement, TheFirstModuleStandsClearOfTheFramesLeftEdgeInEveryRow)
{
    std::vector<std::shared_ptr<VoiceBlock>> all;
    for (const auto& b : model().fx_chain->instances)
        if (b != nullptr)
            all.push_back (b);
    ASSERT_GE (all.size(), 5u);

    auto* tab = widget ("fx1_tab");
    ASSERT_NE (tab, nullptr);
    for (size_t first = 0; first < all.size(); first += 5)
    {
        model().fx_strip->remove_all_modules();
        param ("fx1_on")->set_value01 (1.0f);
        for (size_t i = first; i < std::min (first + 5, all.size()); ++i)
            model().fx_strip->add_module (*all[i]);
        pump_messages (300);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (200);

        keep_screen ("module_row_" + juce::String ((int) first / 5));
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto frame = editor->getLocalArea (tab, tab->getLocalBounds());
        bool leftmost = true;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (! child->isShowing())
                    continue;
                if (auto* w = dynamic_cast<BlockWidget*> (child))
                {
                    const auto module = editor->getLocalArea (w, w->getLocalBounds());
                    const auto name = w->block != nullptr ? w->block->type_id : juce::String ("?");
                    if (leftmost)
                    {
                        EXPECT_GE (module.getX(), frame.getX() + 3)
                            << name << " at " << module.toString() << " in the tab at " << frame.toString();
                        // On the screen: the three columns inside the tab's edge, along the
                        // module's height, show the tab's ground, not the module's body.
                        const auto body = image.getPixelAt (module.getX() + 2, module.getCentreY());
                        const auto ground = image.getPixelAt (frame.getX() + 1, frame.getBottom() - 2);
                        int of_body = 0;
                        for (int y = module.getY() + 4; y < module.getBottom() - 4; ++y)
                            for (int x = frame.getX(); x < frame.getX() + 3; ++x)
                                of_body += image.getPixelAt (x, y) == body && body != ground ? 1 : 0;
                        EXPECT_EQ (of_body, 0) << name << ": its body is drawn against the tab's left edge";
                    }
                    leftmost = false;
                    // Its on switch draws a round dot with the ground under it, not one cut off at
                    // the bottom of its box.
                    if (auto* power = w->kit != nullptr ? w->kit->find_component ("is_on") : nullptr)
                    {
                        const auto box = editor->getLocalArea (power, power->getLocalBounds());
                        const auto ink = ink_in (image, box, ground_around (image, box));
                        EXPECT_FALSE (ink.isEmpty()) << name << ": no switch drawn in " << box.toString();
                        EXPECT_LT (ink.getBottom(), box.getBottom())
                            << name << ": the switch's dot reaches the bottom of its box " << box.toString() << ", drawn at "
                            << ink.toString();
                        EXPECT_GE (ink.getHeight(), ink.getWidth() - 1)
                            << name << ": the switch's dot is cut, drawn at " << ink.toString();
                    }
                    continue;
                }
                walk (*child);
            }
        };
        walk (*tab);
    }
}

} // namespace
} // namespace tessaron
