// The block panels of an instance's open editor with the shipped module layouts: what the panels
// show on the module widget's tick and what their menus offer.

#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/UiTestSupport.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/VoiceBlock.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{
namespace
{

// Searches depth first and returns the first match, or null. A module widget without a block
// cannot match, but its children are still searched.
BlockWidget* find_module (juce::Component& root, const juce::String& instance_id)
{
    if (auto* widget = dynamic_cast<BlockWidget*> (&root);
        widget != nullptr && widget->block != nullptr && widget->block->instance_id == instance_id)
        return widget;

    for (auto* child : root.getChildren())
        if (auto* found = find_module (*child, instance_id))
            return found;

    return nullptr;
}

/** An instance with its editor open (software drawing), the given modules in its effect strip
    and the menus caught instead of shown. */
struct BlockPanelsInTheEditor : ::testing::Test
{
    // The OpenGL setting has to be stored before createEditor(), and the modules are added before
    // it too, so the editor opens on a strip that is already filled.
    BlockPanelsInTheEditor()
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        // The seam is static and this lambda captures the fixture, so it must be cleared before
        // the fixture is gone.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) { last_menu = menu; };
        model = std::dynamic_pointer_cast<TheModel> (processor.get_model());
        // The names form the outer loop, so modules are added in this list's order and not in the
        // chain's. Only the first instance of each kind is taken.
        for (const auto* name : { "DELAY", "DUAL DELAY", "J-60 CHORUS", "ORBIT", "OTT" })
            for (const auto& b : model->fx_strip->chain->instances)
                if (b->name == name && b->instance == 1)
                    model->fx_strip->add_module (*b);
        editor.reset (processor.createEditor());
        test::pump_messages (200);
    }

    ~BlockPanelsInTheEditor() override
    {
        // The editor goes first, while the processor and model it works on still exist. Clearing
        // the seam then drops the lambda that points at this fixture.
        editor.reset();
        UixBase::menu_display_seam() = nullptr;
    }

    BlockWidget& module (const juce::String& instance_id)
    {
        auto* found = find_module (*editor, instance_id);
        // Throwing ends the test with the missing id in the message, so the helpers below can use
        // the reference without a null check.
        if (found == nullptr)
            throw std::runtime_error ("no module " + instance_id.toStdString());
        return *found;
    }

    template <typename T = juce::Component>
    T* widget (const juce::String& instance_id, const juce::String& id)
    {
        return dynamic_cast<T*> (module (instance_id).kit->find_component (id));
    }

    // A component that is not found or is not layoutable counts as not greyed.
    bool greyed (const juce::String& instance_id, const juce::String& id)
    {
        auto* l = as_layoutable (module (instance_id).kit->find_component (id));
        return l != nullptr && l->greyed_out;
    }

    juce::String label (const juce::String& instance_id, const juce::String& id)
    {
        auto* l = widget<TextLabel> (instance_id, id);
        return l != nullptr ? l->text : juce::String ("(none)");
    }

    // Calls the timer's callback directly, so a test sees the refreshed panel at once without
    // waiting for the real timer.
    void tick (const juce::String& instance_id) { module (instance_id).timerCallback(); }

    // Takes the parameter's plain value, such as 90 for a tempo. Tests that need the 0 to 1 scale
    // call set_value01() themselves.
    void set (const juce::String& id, float plain) { model->get_param (id)->set_value (plain); }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::shared_ptr<TheModel> model;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::PopupMenu last_menu;
};

TEST_F (BlockPanelsInTheEditor, TheDelayShowsItsRateAsANoteValueItsTempoAndTheTimeInTheRatesTooltip)
{
    // The rate divides a whole note. Rate 4 at 90 BPM is one beat, 60000 / 90 = 667 ms; rate 8 at
    // 120 is half a beat, 250 ms. In the synced case the block's own 60 is passed over for the
    // host's 120, so one bar lasts 4 x 500 = 2000 ms and the tempo label reads 120.
    struct Case
    {
        float rate, bpm;
        bool synced;
        const char* rate_text;
        const char* tempo_text;
        const char* time_text;
    };

    // The instance's host tempo is 120 until a host says otherwise.
    for (const auto c : { Case { 4.0f, 90.0f, false, "1/4", "90", "667" }, Case { 8.0f, 120.0f, false, "1/8", "120", "250" },
                          Case { 1.0f, 60.0f, true, "1 BAR", "120", "2000" } })
    {
        SCOPED_TRACE (c.rate_text);
        set ("fx1_DelayFx_1_Rate", c.rate);
        set ("fx1_DelayFx_1_Bpm", c.bpm);
        set ("fx1_DelayFx_1_Sync", c.synced ? 1.0f : 0.0f);
        tick ("DelayFx_1");

        EXPECT_EQ (label ("DelayFx_1", "rate_label"), c.rate_text);
        EXPECT_EQ (label ("DelayFx_1", "bpm_value"), c.tempo_text);
        auto* rate = as_layoutable (widget ("DelayFx_1", "p_0"));
        ASSERT_NE (rate, nullptr);
        EXPECT_TRUE (rate->tooltip.startsWith ("The rate of the delay is ")) << rate->tooltip;
        EXPECT_TRUE (rate->tooltip.contains (juce::String (c.time_text) + " ms")) << rate->tooltip;
    }

    set ("fx1_DelayFx_1_PingPong", 0.0f);
    tick ("DelayFx_1");
    EXPECT_TRUE (greyed ("DelayFx_1", "s_2")) << "SYM means nothing without ping-pong";
    set ("fx1_DelayFx_1_PingPong", 1.0f);
    tick ("DelayFx_1");
    EXPECT_FALSE (greyed ("DelayFx_1", "s_2"));
}

TEST_F (BlockPanelsInTheEditor, TheDualDelayShowsBothRatesAndItsGearSwitchesItsSettings)
{
    // A rate of 16/3 means a note of 3/16, which is a dotted eighth and shows as 1/8D. The two
    // sides get different rates so that swapped labels would fail.
    set ("fx1_DualDelayFx_1_Rate_L", 16.0f / 3.0f);
    set ("fx1_DualDelayFx_1_Rate_R", 2.0f);
    tick ("DualDelayFx_1");
    EXPECT_EQ (label ("DualDelayFx_1", "rate_label_L"), "1/8D");
    EXPECT_EQ (label ("DualDelayFx_1", "rate_label_R"), "1/2");
    EXPECT_EQ (label ("DualDelayFx_1", "wet_label"), "DELAY");

    auto* tabs = widget<TabbedLayout> ("DualDelayFx_1", "detail");
    auto* gear = widget<juce::Button> ("DualDelayFx_1", "gear");
    ASSERT_NE (tabs, nullptr);
    ASSERT_NE (gear, nullptr);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);
    gear->triggerClick();
    // JUCE delivers triggerClick() as a posted message, so the tab changes only once the loop has
    // run.
    test::pump_messages (50);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);
    auto* shown = tabs->getCurrentContentComponent();
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (shown->isParentOf (widget ("DualDelayFx_1", "s_0"))) << "SYNC is on the settings tab";
    gear->triggerClick();
    test::pump_messages (50);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);
}

TEST_F (BlockPanelsInTheEditor, TheJ60ShowsItsButtonsInPlaceOfTheChoiceWithTheLampOfTheModeLit)
{
    EXPECT_FALSE (widget ("J60Chorus_1", "s_0")->isVisible());
    EXPECT_EQ (label ("J60Chorus_1", "wet_label"), "J-60");

    for (int mode = 0; mode < 3; ++mode)
    {
        // Three choices spread over 0 to 1: modes 0, 1 and 2 are set as 0, 0.5 and 1.
        model->get_param ("fx1_J60Chorus_1_Mode")->set_value01 ((float) mode / 2.0f);
        test::pump_messages (100);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (greyed ("J60Chorus_1", "led" + juce::String (k + 1)), k != mode) << "mode " << mode << " lamp " << k + 1;
    }
}

TEST_F (BlockPanelsInTheEditor, TheOttGreysTheDialOfEachBandThatIsOff)
{
    // The low and high bands get opposite settings, so a dial tied to the wrong band fails.
    // Returning to false at the end checks the change in both directions.
    for (const auto on : { false, true, false })
    {
        model->get_param ("fx1_OttBlock_1_use_low")->set_value01 (on ? 1.0f : 0.0f);
        model->get_param ("fx1_OttBlock_1_use_high")->set_value01 (on ? 0.0f : 1.0f);
        test::pump_messages (100);
        EXPECT_EQ (greyed ("OttBlock_1", "low_lo"), ! on);
        EXPECT_EQ (greyed ("OttBlock_1", "high_lo"), on);
    }
    EXPECT_EQ (label ("OttBlock_1", "wet_label"), "OTT");
}

TEST_F (BlockPanelsInTheEditor, TheOrbitsRatioMenuListsItsSixteenRatiosAndSetsTheChosenOne)
{
    auto* ratio = widget ("OrbMod_1", "p_1");
    ASSERT_NE (ratio, nullptr);
    auto* observer = module ("OrbMod_1").uix->get_observer ("p_1");
    ASSERT_NE (observer, nullptr);
    // Emits the dial's own right-press signal in place of a real mouse event. The menu it opens is
    // caught by the seam and ends up in last_menu.
    observer->_on_right_mouse_down.emit();
    test::pump_messages (50);

    const auto rows = test::rows_of (last_menu);
    juce::StringArray texts;
    for (const auto& row : rows)
        texts.add (row.text);
    EXPECT_EQ (texts, juce::StringArray ({ "1/3", "1/2", "2/3", "1", "2", "2.5", "3", "4", "-1/3", "-1/2", "-2/3", "-1", "-2",
                                           "-2.5", "-3", "-4" }));

    // The indices point into the list checked above and take in a fraction, a decimal, a negative
    // fraction and the last entry. The tolerance is there because thirds have no exact float
    // value.
    const std::pair<int, float> picks[] = { { 0, 1.0f / 3.0f }, { 5, 2.5f }, { 10, -2.0f / 3.0f }, { 15, -4.0f } };
    for (const auto& [index, value] : picks)
    {
        ASSERT_TRUE (rows[(size_t) index].action != nullptr);
        rows[(size_t) index].action();
        EXPECT_NEAR (model->get_param ("fx1_OrbMod_1_Ratio")->value->get_value(), value, 1e-4f) << texts[index];
    }
}

} // namespace
} // namespace tessaron
