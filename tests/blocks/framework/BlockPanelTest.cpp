// The panel parts the blocks build through their module widget's page, on a page that records what
// it is asked to do: the gear and its detail tabs, the title each block shows, the J-60 mode
// buttons and lamps, and the DUAL DELAY link.

#include "blocks/BlockFixture.h"

#include "blocks/framework/BlockPanel.h"
#include "blocks/delay/DelayBlocks.h"

#include <map>

namespace tessaron::test
{
namespace
{

/** A page that holds the widgets a test gives it and records what the panel code did to them.
    Parameter-change handlers hear the registry's parameters as the editor's page does. */
class RecordingPanel final : public BlockPanel, public Receiver
{
public:
    // The registry and the flag map are held by reference and must outlive the panel. The moved-in
    // ids decide which widgets the panel code is told exist.
    RecordingPanel (ParamRegistry& registry, std::map<juce::String, bool>& instance_values, juce::StringArray widget_ids)
        : params (registry),
          flags (instance_values),
          widgets (std::move (widget_ids))
    {
    }
    // Connections made in on_param_change use this object as receiver. They are dropped here,
    // while the maps those handlers write to still exist.
    ~RecordingPanel() override { Receiver::disconnect(); }

    bool has_widget (const juce::String& id) override { return widgets.contains (id); }

    // Only "gear" can be an image button, and only when the test lists it, so leaving it out of
    // the list gives a panel without a gear.
    bool is_image_button (const juce::String& id) override { return id == "gear" && widgets.contains (id); }
    bool get_toggle_state (const juce::String& id) override { return toggles[id]; }
    void set_toggle_state_quietly (const juce::String& id, bool on) override { toggles[id] = on; }
    // One handler is kept per widget and a later call replaces it, unlike on_mouse_down, which
    // collects handlers.
    void on_click (const juce::String& id, std::function<void()> handler) override { clicks[id] = std::move (handler); }

    // The count check comes first because operator[] would insert the name, and a mere read would
    // then leave an entry in the map shared with other panels.
    bool get_instance_value (const juce::String& name) override { return flags.count (name) > 0 && flags[name]; }
    void set_instance_value (const juce::String& name, bool value) override { flags[name] = value; }

    bool has_tabbed_layout (const juce::String& id) override { return widgets.contains (id); }
    void select_tab (const juce::String& id, int index) override { tabs[id] = index; }

    void set_label_text (const juce::String& id, const juce::String& text) override { labels[id] = text; }
    void set_tooltip (const juce::String& id, const juce::String& text) override { tooltips[id] = text; }
    void set_widget_visible (const juce::String& id, bool visible) override { visible_states[id] = visible; }
    void set_widget_greyed_out (const juce::String& id, bool greyed_out) override { greyed[id] = greyed_out; }

    void on_mouse_down (const juce::String& id, std::function<void()> handler) override
    {
        // Handlers are appended so that several can listen to the same widget; press() runs them
        // in the order they were added.
        presses[id].push_back (std::move (handler));
    }
    void on_mouse_down_for_all (const juce::StringArray&, const juce::StringArray&) override {}
    void link_greyed_out_to_param (const juce::String&, const juce::String&) override {}

    void on_param_change (const juce::String& param_id, std::function<void (float)> handler) override
    {
        // An id the registry does not know is skipped silently. For a known one the handler runs
        // on a value change from any source, so a test can drive the panel by setting the
        // parameter without a press.
        if (auto p = params.get_param (param_id))
            p->value->_on_value01_changed.connect (this, std::move (handler));
    }

    void link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param) override
    {
        // Keeps the id of the parameter the widget is now bound to; a null parameter is recorded
        // as an empty id.
        bound[widget_id] = param != nullptr ? param->def.id : juce::String();
    }

    void set_param_normalized (const juce::String& param_id, float value01) override
    {
        if (auto p = params.get_param (param_id))
            p->value->set_value01_now (value01);
    }

    void add_value_menu (const juce::String&, const juce::StringArray&, const juce::Array<float>&) override {}
    void bind_slider_sync (const juce::String&) override {}
    void show_bpm_menu (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override {}
    void show_sync_rate_menu (const juce::String&, const juce::String&, const juce::String&) override {}
    // Hands back an empty function, here and in tempo_display. Calling one throws
    // std::bad_function_call, so code that keeps the result must test it first.
    std::function<void()> rate_display (const juce::String&, const juce::String&, float&) override { return {}; }
    std::function<void()> tempo_display (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                                         float&) override
    {
        return {};
    }
    std::function<void (bool)> grey_out_switch (const juce::String& id) override
    {
        // Writes to the same map as set_widget_greyed_out, so a test reads one place whichever way
        // the panel code greys a widget. The function captures this and must not be called after
        // the panel is gone.
        return [this, id] (bool greyed_out) { greyed[id] = greyed_out; };
    }
    // Nothing calls the routine by itself here: a test runs refresh() by hand where the widget's
    // tick would.
    void set_refresh (std::function<void()> routine) override { refresh = std::move (routine); }
    void add_self_handled_ids (const juce::StringArray& ids) override { self_handled.addArray (ids); }

    /** A press on the widget, as its mouse-down handlers hear it. */
    void press (const juce::String& id)
    {
        // A widget without handlers gets an empty list and the press does nothing. A handler must
        // not add another for the same id, since growing the vector would invalidate this loop.
        for (auto& handler : presses[id])
            handler();
    }

    void click (const juce::String& id)
    {
        // The check keeps a click on an unconnected widget from inserting and then calling an
        // empty function, which would throw.
        if (clicks.count (id) > 0)
            clicks[id]();
    }

    ParamRegistry& params;
    // Belongs to the fixture, so a value written through one panel is there for the next one.
    std::map<juce::String, bool>& flags;
    juce::StringArray widgets;
    std::map<juce::String, bool> toggles, visible_states, greyed;
    std::map<juce::String, int> tabs;
    std::map<juce::String, juce::String> labels, tooltips, bound;
    std::map<juce::String, std::function<void()>> clicks;
    std::map<juce::String, std::vector<std::function<void()>>> presses;
    std::function<void()> refresh;
    juce::StringArray self_handled;
};

/** The real effect chain over the real host parameters, and the instance values of an editor's
    pages, which outlive every panel. */
class BlockPanels : public BlockFixture
{
protected:
    BlockPanels() { chain = test_chain_defs().fx1->create_block_chain (nullptr, context); }
    // The chain is released before instance_values and the base fixture are destroyed.
    ~BlockPanels() override { chain.reset(); }

    // The lookup result is dereferenced unchecked, so the id must name a block that the chain
    // definition creates.
    VoiceBlock& fx (const juce::String& instance_id) { return *chain->get_block_by_instance_id (instance_id); }

    // Each call stands for opening the editor once: a fresh recorder is filled by build_panel,
    // while the parameters and instance values carry over from earlier panels.
    std::unique_ptr<RecordingPanel> panel_for (VoiceBlock& block, juce::StringArray widgets)
    {
        auto panel = std::make_unique<RecordingPanel> (*params, instance_values, std::move (widgets));
        block.build_panel (*panel);
        return panel;
    }

    std::shared_ptr<BlockChain> chain;
    std::map<juce::String, bool> instance_values;
};

const juce::StringArray gear_widgets { "gear", "detail", "wet_label" };

// Each click flips the detail tab between 0 and 1, so three clicks go 1, 0, 1 and end on tab 1. A
// second panel of the same block must then open on that tab without a click.
TEST_F (BlockPanels, TheGearSwitchesTheDetailTabAndTheModuleReopensOnTheTabItLastShowed)
{
    struct Case
    {
        int clicks;
        int tab;
    };

    for (const auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 0 }, Case { 3, 1 } })
    {
        SCOPED_TRACE (c.clicks);
        // Without this the tab remembered by one case would leak into the next: after the
        // one-click case the two-click panel would open on tab 1.
        instance_values.clear();
        auto& block = fx ("Saturate_1");
        {
            // The inner scope destroys this panel before the block is opened again, so its own
            // recorded tabs cannot reach the second panel.
            auto panel = panel_for (block, gear_widgets);
            EXPECT_EQ (panel->tabs["detail"], 0) << "a new module opens on its main controls";
            for (int i = 0; i < c.clicks; ++i)
                panel->click ("gear");
            EXPECT_EQ (panel->tabs["detail"], c.tab);
            EXPECT_EQ (panel->toggles["gear"], c.tab == 1);
        }

        // The editor closed and opened again: a new panel of the same block.
        auto reopened = panel_for (block, gear_widgets);
        EXPECT_EQ (reopened->tabs["detail"], c.tab);
        EXPECT_EQ (reopened->toggles["gear"], c.tab == 1);

        // The other instance of the type keeps its own tab.
        auto other = panel_for (fx ("Saturate_2"), gear_widgets);
        // In the odd-click cases Saturate_1 has just remembered tab 1, so the remembered value
        // must be kept per instance and not per type.
        EXPECT_EQ (other->tabs["detail"], 0);
    }
}

TEST_F (BlockPanels, WithoutAGearButtonThePanelLeavesTheTabsAndTheInstanceValuesAlone)
{
    auto panel = panel_for (fx ("Saturate_1"), { "detail", "wet_label" });
    // Uses count because reading with operator[] would insert a 0 and hide whether select_tab was
    // ever called.
    EXPECT_EQ (panel->tabs.count ("detail"), 0u);
    EXPECT_TRUE (instance_values.empty());
    EXPECT_EQ (panel->labels["wet_label"], "SATURAT");
}

TEST_F (BlockPanels, EveryBlockShowsItsTitleOnTheWetLabel)
{
    const std::pair<const char*, const char*> titles[] = {
        { "Diffuser_1", "SWEET" },       { "PhaserFx_1", "PHASER" },   { "ChorusFx_1", "CHORUS" },
        { "AsymDrive_1", "ASYM" },       { "Saturate_1", "SATURAT" },  { "Malsync_1", "MAL-SYNC" },
        { "NoisifyBlk_1", "NOISIFY" },   { "OrbMod_1", "ORBIT" },      { "GainBlock_1", "GAIN" },
        { "EQBlock_1", "EQ" },           { "MagicEq_1", "SMART EQ" },  { "CmprBlk_1", "COMP" },
        { "LimiterBlock_1", "LIMITER" }, { "OttBlock_1", "OTT" },      { "J60Chorus_1", "J-60" },
        { "DelayFx_1", "DELAY" },        { "DualDelayFx_1", "DELAY" }, { "Saturate_2", "SATURAT" },
        { "CloudsFx_1", "CLOUDS" },      { "ShimmerFx_1", "SHIMMER" }, { "GrainFx_1", "GRAINS" },
        { "Loophole_1", "LOOPHOLE" },    { "Loophole_2", "LOOPHOLE" },
    };

    for (const auto& [instance, title] : titles)
    {
        // These widgets are enough for the title, so building a panel must also cope with the
        // other controls of a block being absent.
        auto panel = panel_for (fx (instance), gear_widgets);
        EXPECT_EQ (panel->labels["wet_label"], juce::String (title)) << instance;
    }
}

// Greyed out stands for an unlit lamp. Buttons and name labels are pressed in turn, and after each
// press the parameter and all three lamps are checked.
TEST_F (BlockPanels, EachJ60ModeButtonAndItsNameSelectItsModeAndLightOnlyItsLamp)
{
    const juce::StringArray widgets { "btn_1", "btn_2", "btn_3", "lab_1", "lab_2",    "lab_3",
                                      "led1",  "led2",  "led3",  "s_0",   "wet_label" };
    auto mode = param ("fx1_J60Chorus_1_Mode");
    auto panel = panel_for (fx ("J60Chorus_1"), widgets);

    EXPECT_FALSE (panel->visible_states["s_0"]) << "the choice stands in the buttons' place";
    EXPECT_FALSE (panel->greyed["led1"]);
    EXPECT_TRUE (panel->greyed["led2"]);
    EXPECT_TRUE (panel->greyed["led3"]);

    struct Case
    {
        const char* widget;
        int mode;
    };

    // Each press selects a mode other than the current one (from 0: 2, 1, 0, 2, 1, 0), so a widget
    // that does nothing fails its case. Keep that property when changing the order.
    for (const auto c : { Case { "btn_3", 2 }, Case { "btn_2", 1 }, Case { "lab_1", 0 }, Case { "lab_3", 2 }, Case { "lab_2", 1 },
                          Case { "btn_1", 0 } })
    {
        SCOPED_TRACE (c.widget);
        panel->press (c.widget);
        EXPECT_EQ ((int) mode->value->get_value(), c.mode);
        // For mode 2 the lamps must read greyed, greyed, lit: led1 and led2 are true and led3 is
        // false.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (panel->greyed["led" + juce::String (k + 1)], k != c.mode) << "lamp " << k + 1;
    }

    // A mode set elsewhere (the host, an undo) moves the lamp too.
    mode->value->set_value01_now (0.5f);
    // The normalised 0.5 is the middle one of three modes, so led2 lights. No press is made, so
    // the lamps have to follow the parameter itself.
    EXPECT_TRUE (panel->greyed["led1"]);
    EXPECT_FALSE (panel->greyed["led2"]);
}

// The copy belongs to the step from linked to unlinked only. By the time the press handler runs
// the parameter has already changed, so the panel has to know the link state from before the
// press.
TEST_F (BlockPanels, UnlinkingByTheLinkButtonLeavesTheRightFeedbackAtTheLeftOnesValue)
{
    const juce::StringArray widgets { "s_1", "p_2", "wet_label", "rate_label_L", "rate_label_R", "bpm_value" };
    auto left = param ("fx1_DualDelayFx_1_Feedback_L");
    auto right = param ("fx1_DualDelayFx_1_Feedback_R");
    auto link = param ("fx1_DualDelayFx_1_Link");

    struct Case
    {
        const char* name;
        bool linked_before, linked_after;
        // Whether the right feedback is expected to take over the left one's value.
        bool copies;
    };

    for (const auto c : { Case { "unlinking", true, false, true }, Case { "linking", false, true, false },
                          Case { "a press that leaves it unlinked", false, false, false } })
    {
        SCOPED_TRACE (c.name);
        // The two sides start with different values, so a copy, a missing copy and a copy in the
        // wrong direction can be told apart.
        left->value->set_value01_now (0.8f);
        right->value->set_value01_now (0.2f);
        // Set before the panel is built, because building it binds the right dial according to the
        // link.
        link->value->set_value01_now (c.linked_before ? 1.0f : 0.0f);
        auto panel = panel_for (fx ("DualDelayFx_1"), widgets);
        EXPECT_EQ (panel->bound["s_1"], link->def.id);
        EXPECT_EQ (panel->bound["p_2"], (c.linked_before ? left : right)->def.id)
            << "while linked the right dial moves the left feedback";

        // The button switches the parameter on the press, before the press handlers run.
        link->value->set_value01_now (c.linked_after ? 1.0f : 0.0f);
        panel->press ("s_1");

        // The literal 0.2f is compared with the plain value although it was set as a normalised
        // one, which holds only while this parameter maps 0.2 to 0.2.
        EXPECT_FLOAT_EQ (right->value->get_value(), c.copies ? left->value->get_value() : 0.2f);
        EXPECT_FLOAT_EQ (left->value->get_value01(), 0.8f);
        // The right dial is bound again after the press: to its own feedback once unlinked, to the
        // left one once linked.
        EXPECT_EQ (panel->bound["p_2"], (c.linked_after ? left : right)->def.id);
    }
}

// The panel is built while unlinked and the link then changes without a press. If the panel
// remembered the link only from its building or from presses, it would see unlinked before and
// after, and copy nothing.
TEST_F (BlockPanels, AStateThatLinksWhileThePanelIsOpenLetsTheNextPressUnlinkWithTheCopy)
{
    auto left = param ("fx1_DualDelayFx_1_Feedback_L");
    auto right = param ("fx1_DualDelayFx_1_Feedback_R");
    auto link = param ("fx1_DualDelayFx_1_Link");
    link->value->set_value01_now (0.0f);
    left->value->set_value01_now (0.7f);
    right->value->set_value01_now (0.1f);
    auto panel = panel_for (fx ("DualDelayFx_1"), { "s_1", "p_2", "wet_label" });

    link->value->set_value01_now (1.0f); // an undo or the host
    link->value->set_value01_now (0.0f); // the button's press
    panel->press ("s_1");

    EXPECT_FLOAT_EQ (right->value->get_value(), left->value->get_value());
}

TEST_F (BlockPanels, TheDelayPanelsKeepTheirClickLabelsFromStartingADragAndRefreshOnTheWidgetsTick)
{
    auto delay = panel_for (fx ("DelayFx_1"), { "rate_label", "bpm_value", "p_0", "s_2", "wet_label", "gear", "detail" });
    // "bpm" is expected although it is not in the widget list above, so these ids are registered
    // whether or not the page holds such a widget.
    for (const auto* id : { "rate_label", "bpm", "bpm_value" })
        EXPECT_TRUE (delay->self_handled.contains (id)) << id;
    // An assertion rather than an expectation, as calling an empty refresh routine on the next
    // line would throw.
    ASSERT_TRUE (delay->refresh != nullptr);
    delay->refresh();
    // Only the start of the text is compared; what follows depends on the current rate.
    EXPECT_TRUE (delay->tooltips["p_0"].startsWith ("The rate of the delay is ")) << delay->tooltips["p_0"];

    param ("fx1_DelayFx_1_PingPong")->value->set_value01_now (0.0f);
    // The greyed state is read only after a refresh, the step that has to carry the new ping-pong
    // value to the widget.
    delay->refresh();
    EXPECT_TRUE (delay->greyed["s_2"]) << "SYM means nothing without ping-pong";
    param ("fx1_DelayFx_1_PingPong")->value->set_value01_now (1.0f);
    delay->refresh();
    EXPECT_FALSE (delay->greyed["s_2"]);

    auto dual = panel_for (fx ("DualDelayFx_1"), { "rate_label_L", "rate_label_R", "bpm_value", "p_4", "p_5", "wet_label" });
    for (const auto* id : { "rate_label_L", "rate_label_R", "bpm", "bpm_value" })
        EXPECT_TRUE (dual->self_handled.contains (id)) << id;
    ASSERT_TRUE (dual->refresh != nullptr);
    dual->refresh();
    EXPECT_TRUE (dual->tooltips["p_4"].startsWith ("The rate of the left delay is ")) << dual->tooltips["p_4"];
    EXPECT_TRUE (dual->tooltips["p_5"].startsWith ("The rate of the right delay is ")) << dual->tooltips["p_5"];
}

/** The tail blocks in a prepared strip: a second of noise leaves each one ringing. */
class TailPanels : public BlockPanels
{
protected:
    TailPanels()
    {
        // A chain that is switched off passes its input through, and then no tail would reach the
        // output.
        set01 ("fx1_on", 1.0f);
        // Blocks inserted by the tests later are prepared for this rate when they are placed.
        chain->prepare (48000.0);
    }

    /** Host blocks of 32 samples through the strip; the output's rms. */
    float run (int blocks, bool noise)
    {
        double sum = 0.0;
        std::vector<float> l (32), r (32);
        for (int k = 0; k < blocks; ++k)
        {
            for (size_t i = 0; i < 32; ++i)
            {
                // Noise lies between -0.5 and 0.5, drawn separately for left and right. Both
                // vectors are refilled for each block because the chain writes its output over
                // them.
                l[i] = noise ? random.nextFloat() - 0.5f : 0.0f;
                r[i] = noise ? random.nextFloat() - 0.5f : 0.0f;
            }
            auto io = StereoBuffer::view (l.data(), r.data(), 32);
            chain->process (io, 32, 1.0f);
            for (size_t i = 0; i < 32; ++i)
                sum += (double) l[i] * l[i] + (double) r[i] * r[i];
        }
        // Each block adds 32 samples for each of two channels, hence 64. The count must be above
        // zero, or this divides zero by zero.
        return (float) std::sqrt (sum / (64.0 * blocks));
    }

    // The fixed seed gives the same noise on each run, so the measured levels can be reproduced.
    juce::Random random { 7 };
};

TEST_F (TailPanels, TheSettingsClearOfEveryTailBlockEmptiesItsTailFromTheNextBlockOn)
{
    struct Case
    {
        const char* instance;
        // Generic parameter names with normalised values, here all at full so that the block rings
        // on clearly after its input stops.
        std::vector<std::pair<const char*, float>> values;
    };

    for (const auto& c : { Case { "CloudsFx_1", { { "Wet", 1.0f }, { "Size", 1.0f } } },
                           Case { "ShimmerFx_2", { { "Wet", 1.0f }, { "Size", 1.0f } } },
                           Case { "GrainFx_1", { { "Wet", 1.0f }, { "Calm", 1.0f } } },
                           Case { "Loophole_1", { { "Wet", 1.0f }, { "Dense", 1.0f }, { "Decay", 1.0f } } } })
    {
        SCOPED_TRACE (c.instance);
        // The strip holds just this block, since each case removes its own at the end; the
        // measured tail can come from nothing else.
        chain->insert_block (c.instance, 0);
        auto& block = fx (c.instance);
        for (const auto& [generic, v] : c.values)
            set01 ("fx1_" + juce::String (c.instance) + "_" + generic, v);

        auto panel = panel_for (block, { "gear", "detail", "wet_label", "clear" });
        EXPECT_TRUE (panel->self_handled.contains ("clear")) << "a press on CLEAR would start dragging the module";

        // 1500 blocks of 32 samples are 48000, one second at this rate. The 150 silent blocks
        // after it measure the next 0.1 s, where only the tail sounds.
        run (1500, true);
        const float ringing = run (150, false);
        // Without a clearly audible tail the check after the clear would pass even if the button
        // did nothing.
        ASSERT_GT (ringing, 1.0e-3f) << "no tail to clear";

        panel->click ("clear");
        // The clear is allowed one block to take effect; the level of that block is not checked.
        run (1, false);
        // Together with the limit above, this asks for a drop by a factor of more than 1000.
        // Natural decay over one block should not be mistaken for a clear.
        EXPECT_LT (run (150, false), 1.0e-6f) << "rms " << ringing << " before the clear";

        // Otherwise this block would still be in the strip, and be heard, when the next case
        // measures its tail.
        chain->remove_block (c.instance);
    }
}

TEST_F (TailPanels, APanelWithoutAClearButtonConnectsNoClick)
{
    auto panel = panel_for (fx ("CloudsFx_1"), gear_widgets);
    // Read with count, because indexing the map would itself create the entry being ruled out.
    EXPECT_EQ (panel->clicks.count ("clear"), 0u);
    EXPECT_FALSE (panel->self_handled.contains ("clear"));
}

} // namespace
} // namespace tessaron::test
