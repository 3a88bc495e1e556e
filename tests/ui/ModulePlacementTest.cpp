// The module row of the shipped editor: the first module stands clear of the tab's frame.

#include "EditorPagesFixture.h"

#include "blocks/BlockChain.h"
#include "blocks/VoiceBlock.h"
#include "model/SectionHelper.h"
#include "ui/pages/BlockWidget.h"

namespace tessaron
{
namespace
{

struct ModulePlacement : test::EditorPages
{
};

// Fills the tab's strip with up to five modules at a time, so seven instances would make two
// rounds: indices 0 to 4, then 5 and 6.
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
        // The strip is emptied first, or modules of the previous round would still stand in front
        // of this one's.
        model().fx_strip->remove_all_modules();
        param ("fx1_on")->set_value01 (1.0f);
        for (size_t i = first; i < std::min (first + 5, all.size()); ++i)
            model().fx_strip->add_module (*all[i]);
        pump_messages (300);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (200);

        keep_screen ("module_row_" + juce::String ((int) first / 5));
        // Tab and module are both converted to the editor's coordinates, since their own local
        // bounds start at zero and could not be compared.
        const auto frame = editor->getLocalArea (tab, tab->getLocalBounds());
        bool leftmost = true;
        // A std::function, because the lambda calls itself through the captured reference.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                // Skipping a hidden child skips its whole subtree too.
                if (! child->isShowing())
                    continue;
                if (auto* w = dynamic_cast<BlockWidget*> (child))
                {
                    const auto module = editor->getLocalArea (w, w->getLocalBounds());
                    const auto name = w->block != nullptr ? w->block->type_id : juce::String ("?");
                    if (leftmost)
                    {
                        // With the tab at x = 10, a module at 13 passes and one at 12 fails.
                        EXPECT_GE (module.getX(), frame.getX() + 3) << name << " at " << module.toString() << " in the tab at " << frame.toString();
                    }
                    leftmost = false;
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
