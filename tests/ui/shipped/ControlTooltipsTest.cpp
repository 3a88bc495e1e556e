// Every control of the shipped editor tells what it does in the tooltip line when the mouse rests
// on it: each page of each tab, each kind of modulation source page and a module in the strip.

#include "ui/pages/EditorPagesFixture.h"

#include "blocks/framework/BlockChain.h"
#include "model/SectionHelper.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/pages/modulation/ModSysUix.h"
#include "ui/widgets/buttons/ChoiceWidget.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ToolTipWidget.h"

#include <set>

namespace tessaron
{
namespace
{

using test::pump_messages;

struct ControlTooltips : test::EditorPages
{
    ControlTooltips()
    {
        tips = dynamic_cast<ToolTipWidget*> (widget ("tooltips"));
        if (tips != nullptr)
        {
            tips->stopTimer();
            tips->is_foreground = [] { return true; };
            tips->is_mouse_button_down = [] { return false; };
        }
    }

    /** The text the tooltip line shows while the mouse rests on the component's centre. */
    juce::String tooltip_line_over (juce::Component& c)
    {
        const auto centre = editor->getLocalArea (&c, c.getLocalBounds()).getCentre();
        auto* under = editor->getComponentAt (centre);
        tips->component_under_mouse = [under] { return under; };
        tips->timerCallback();
        return tips->text;
    }

    static bool is_control (juce::Component& c)
    {
        if (dynamic_cast<Layoutable*> (&c) == nullptr)
            return false; // the framework's own parts (a tab bar's buttons)
        return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr
            || dynamic_cast<ChoiceWidget*> (&c) != nullptr || dynamic_cast<juce::TextEditor*> (&c) != nullptr;
    }

    /** The showing controls under c whose tooltip line stays empty, by id and parent id. */
    void collect_silent (juce::Component& c, std::set<juce::String>& silent)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isShowing())
                continue;
            if (is_control (*child) && tooltip_line_over (*child).isEmpty())
            {
                auto* parent = dynamic_cast<Layoutable*> (child->getParentComponent());
                silent.insert (dynamic_cast<Layoutable*> (child)->id + " in " + (parent != nullptr ? parent->id : "?"));
            }
            collect_silent (*child, silent);
        }
    }

    ToolTipWidget* tips = nullptr;
};

TEST_F (ControlTooltips, EveryControlOnEveryPageHasATooltip)
{
    ASSERT_NE (tips, nullptr);
    auto* mods = page<ModSysUix>();
    ASSERT_NE (mods, nullptr);

    // A module in the strip, so its header's controls are met too.
    model().fx_strip->remove_all_modules();
    for (const auto& b : model().fx_chain->instances)
        if (b != nullptr)
        {
            model().fx_strip->add_module (*b);
            break;
        }
    pump_messages (300);

    std::set<juce::String> silent;
    int controls_seen = 0;
    const auto look = [&] {
        collect_silent (*editor, silent);
        std::function<void (juce::Component&)> count = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
                if (child->isShowing())
                {
                    controls_seen += is_control (*child) ? 1 : 0;
                    count (*child);
                }
        };
        count (*editor);
    };

    for (const auto* tab : { "seq", "scan", "fil", "fx1" })
    {
        click (juce::String (tab) + "_btn_click");
        for (int source_tab = 0; source_tab <= 5; ++source_tab)
        {
            mods->select_tab (source_tab);
            pump_messages (50);
            look();
        }
    }
    // Each kind of universal source page: LFO, ENV, RND, MIDI, KBD, FUN.
    for (int type = 0; type < 6; ++type)
    {
        set01 ("uni1_type", (float) type / 5.0f);
        mods->select_tab (1);
        pump_messages (100);
        look();
    }

    EXPECT_GT (controls_seen, 500);
    juce::StringArray listed;
    for (const auto& s : silent)
        listed.add (s);
    EXPECT_TRUE (silent.empty()) << silent.size() << " controls without a tooltip:\n" << listed.joinIntoString ("\n");
}

} // namespace
} // namespace tessaron
