// The shipped editor shows a value while its control is held: the captions that read out their
// dial's value during a drag and return to their name after it, the tooltip line that follows a
// delay's rate while its dial is held, and the value menu of a dial that has one.

#include "EditorPagesFixture.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/SectionHelper.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/modulation/ModSysUix.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ToolTipWidget.h"

namespace tessaron
{
namespace
{

using test::pump_messages;

struct ValuesWhileDragging : test::EditorPages
{
    ~ValuesWhileDragging() override { UixBase::menu_display_seam() = nullptr; }

    /** Fills the module row with the first instance of each kind, each switched on. */
    void place_modules (const juce::StringArray& short_names)
    {
        model().fx_strip->remove_all_modules();
        param ("fx1_on")->set_value01 (1.0f);
        for (const auto& name : short_names)
            for (const auto& b : model().fx_chain->instances)
                if (b != nullptr && b->type_id == name)
                {
                    model().fx_strip->add_module (*b);
                    if (auto on = b->find_param (b->to_specific_id ("IsOn")))
                        on->set_value01 (1.0f);
                    break;
                }
        pump_messages (300);
        ASSERT_TRUE (ui().show_named ("fx1_tab"));
        pump_messages (200);
    }

    /** The showing labelled slider of that id, inside the module of that name when one is given. */
    LabeledSlider* showing_slider (const juce::String& id, const juce::String& module = {})
    {
        LabeledSlider* found = nullptr;
        std::function<void (juce::Component&, bool)> walk = [&] (juce::Component& c, bool inside) {
            for (auto* child : c.getChildren())
            {
                if (found != nullptr || ! child->isShowing())
                    continue;
                bool in = inside;
                if (auto* w = dynamic_cast<BlockWidget*> (child))
                    in = w->block != nullptr && w->block->type_id == module;
                if (auto* s = dynamic_cast<LabeledSlider*> (child); s != nullptr && s->id == id && (module.isEmpty() || in))
                    found = s;
                walk (*child, in);
            }
        };
        walk (*editor, module.isEmpty());
        return found;
    }

    juce::Point<float> knob_centre (LabeledSlider& s)
    {
        return editor->getLocalArea (s.slider.get(), s.slider->getLocalBounds()).getCentre().toFloat();
    }
};

struct HeldCaption
{
    const char* tab;    // the section tab, or a universal source's type shown in slot 1
    const char* module; // the module holding the dial, or ""
    const char* id;
    const char* pattern; // what the caption reads while held: a prefix the value follows
};

// The captions the pages bind to a value text. A drag upwards raises each value; while the button
// is held the caption reads the value, and the caption's name comes back on release unless the
// page keeps the value showing (the transpose and octave read-outs).
const HeldCaption held_captions[] = {
    { "scan", "", "osc_trans", "TRANS+" },
    { "scan", "", "o2_trans", "TRANS+" },
    { "scan", "", "osc_oct", "OCT" },
    { "scan", "", "o2_oct", "OCT" },
    { "fil", "", "fil_res_trans", "TRANS+" },
    { "scan", "", "slider_A", "s" },
    { "scan", "", "slider_D", "s" },
    { "scan", "", "slider_R", "s" },
    { "ENV", "", "slider_A", "s" },
    { "ENV", "", "slider_D", "s" },
    { "ENV", "", "slider_R", "s" },
    { "MIDI", "", "rise", "ms" },
    { "RND", "", "fall", "ms" },
    { "FUN", "", "rise", "ms" },
    { "fx1", "CmprBlk", "p_0", "" },
    { "fx1", "LimiterBlock", "p_0", "" },
    { "fx1", "ShimmerFx", "p_1", "" },
};

TEST_F (ValuesWhileDragging, EveryBoundCaptionReadsItsValueWhileItsDialIsHeld)
{
    auto* mods = page<ModSysUix>();
    ASSERT_NE (mods, nullptr);
    place_modules ({ "CmprBlk", "LimiterBlock", "ShimmerFx" });
    const juce::StringArray types { "LFO", "ENV", "RND", "MIDI", "KBD", "FUN" };

    for (const auto& c : held_captions)
    {
        const juce::String tab (c.tab);
        if (types.contains (tab))
        {
            set01 ("uni1_type", (float) types.indexOf (tab) / 5.0f);
            mods->select_tab (1);
        }
        else if (tab == "fx1")
        {
            ASSERT_TRUE (ui().show_named ("fx1_tab"));
        }
        else
        {
            click (tab + "_btn_click");
        }
        pump_messages (100);

        auto* s = showing_slider (c.id, c.module);
        ASSERT_NE (s, nullptr) << c.tab << " " << c.module << " " << c.id;
        ASSERT_NE (s->param, nullptr) << c.id;
        // From the middle of its range, so a drag moves it.
        s->param->value->set_value01 (0.5f);
        pump_messages (50);
        const auto name = s->label->getText();

        const auto at = knob_centre (*s);
        mouse->down (at);
        for (int dy = 2; dy <= 60; dy += 2)
            mouse->drag (at.translated (0.0f, (float) -dy));
        pump_messages (20);
        const auto held = s->label->getText();
        const auto value = s->param->value->get_value();
        mouse->up (at.translated (0.0f, -60.0f));
        pump_messages (20);
        const auto released = s->label->getText();

        const auto where = juce::String (c.tab) + " " + c.module + " " + c.id;
        EXPECT_GT (s->param->value->get_value01(), 0.5f)
            << where << ": the drag did not move the dial, enabled " << s->slider->isEnabled();
        EXPECT_NE (held, name) << where << " reads its name while held";
        EXPECT_TRUE (held.contains (c.pattern)) << where << " reads \"" << held << "\" at " << value;
        EXPECT_TRUE (held.containsAnyOf ("0123456789")) << where << " reads \"" << held << "\"";
        if (juce::String (c.pattern).startsWith ("TRANS") || juce::String (c.pattern) == "OCT")
        {
            EXPECT_EQ (released, held) << where;
        }
        else
        {
            EXPECT_EQ (released, name) << where << " after release";
        }
    }
}

// The delay writes its rate into its rate dial's tooltip as the dial turns; the tooltip line, which
// does not follow the mouse while a button is held, shows the new rate before the release.
TEST_F (ValuesWhileDragging, TheTooltipLineFollowsTheDelaysRateWhileItsDialIsHeld)
{
    place_modules ({ "DelayFx" });
    auto* s = showing_slider ("p_0", "DelayFx");
    ASSERT_NE (s, nullptr);
    auto* tips = dynamic_cast<ToolTipWidget*> (widget ("tooltips"));
    ASSERT_NE (tips, nullptr);

    bool held = false;
    auto* knob = s->slider.get();
    tips->component_under_mouse = [knob] { return knob; };
    tips->is_foreground = [] { return true; };
    tips->is_mouse_button_down = [&held] { return held; };

    s->param->value->set_value01 (0.3f);
    pump_messages (300);
    const auto before = tips->text;
    EXPECT_TRUE (before.startsWith ("The rate of the delay is ")) << before;

    held = true;
    const auto at = knob_centre (*s);
    mouse->down (at);
    for (int dy = 2; dy <= 40; dy += 2)
        mouse->drag (at.translated (0.0f, (float) -dy));
    pump_messages (400);
    const auto during = tips->text;
    const auto tooltip = s->get_tooltip().isNotEmpty() ? s->get_tooltip() : knob->get_tooltip();
    mouse->up (at.translated (0.0f, -40.0f));
    held = false;

    EXPECT_NE (during, before) << "the line kept the rate from before the drag";
    EXPECT_TRUE (during.startsWith ("The rate of the delay is ")) << during;
    EXPECT_EQ (during, tooltip);
}

// ORBIT's ratio dial has a menu of ratios on its right button; choosing one sets the ratio.
TEST_F (ValuesWhileDragging, OrbitsRatioDialOpensItsValueMenuOnTheRightButton)
{
    std::vector<juce::PopupMenu> shown;
    UixBase::menu_display_seam() = [&shown] (const juce::PopupMenu& menu, juce::Component*, int) { shown.push_back (menu); };
    place_modules ({ "OrbMod" });
    auto* s = showing_slider ("p_1", "OrbMod");
    ASSERT_NE (s, nullptr);

    // The windowing system sets the held buttons before it delivers a press; the editor reads them.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    mouse->down (knob_centre (*s), true);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    mouse->up (knob_centre (*s));
    pump_messages (50);
    ASSERT_EQ (shown.size(), 1u);

    juce::StringArray texts;
    std::vector<std::function<void()>> actions;
    for (juce::PopupMenu::MenuItemIterator it (shown.back()); it.next();)
        if (! it.getItem().isSeparator)
        {
            texts.add (it.getItem().text);
            actions.push_back (it.getItem().action);
        }
    EXPECT_EQ (texts.size(), 16) << texts.joinIntoString (" ");
    ASSERT_FALSE (actions.empty());
    const float before = s->param->value->get_value();
    actions.back()();
    EXPECT_NE (s->param->value->get_value(), before);
}

} // namespace
} // namespace tessaron
