// The panels of the blocks that keep a long tail (CLOUDS, GRAINS, SHIMMER, LOOPHOLE) in the module
// row of the bundle's editor, in a host's window: the gear opens the module's settings, and the
// CLEAR there, clicked through the X server, empties the tail the bundle renders. Where the buttons
// lie is read off an editor of the same size built in this process from the same layout text. Runs
// as a CTest case on a display of its own (e2e.OwnDisplay.TailBlockPanels).

#include "e2e/ColourTable.h"
#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/MessageLoop.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/blocks/BlockWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tessaron
{
namespace
{

constexpr double tail_rate = 48000.0;
constexpr int tail_block = 256;

/** The embedded layout with the editor's own kit replaced by the module row. */
juce::String tail_panels_row_layout()
{
    return test::layout_with_editor_rows ("            fx1_strip H=20\r\n");
}

float tail_rms (const juce::AudioBuffer<float>& b, int from)
{
    const int n = b.getNumSamples() - from;
    return std::sqrt (
        0.5f
        * (b.getRMSLevel (0, from, n) * b.getRMSLevel (0, from, n) + b.getRMSLevel (1, from, n) * b.getRMSLevel (1, from, n)));
}

juce::Component* find_tail_module (juce::Component& root, const juce::String& instance_id)
{
    if (auto* module = dynamic_cast<BlockWidget*> (&root))
        if (module->block != nullptr && module->block->instance_id == instance_id)
            return module;
    for (auto* child : root.getChildren())
        if (auto* found = find_tail_module (*child, instance_id))
            return found;
    return nullptr;
}

struct TailCase
{
    const char* menu_name;
    const char* instance_id;
    std::map<juce::String, float> values; // generic id -> normalised value
    double wait_seconds;                  // from the note to the tail measured
};

std::ostream& operator<< (std::ostream& os, const TailCase& c)
{
    return os << c.menu_name;
}

class TailBlockPanels : public ::testing::TestWithParam<TailCase>
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (tail_panels_row_layout()));
        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));
    }

    void TearDown() override
    {
        map.reset();
        map_processor.reset();
        window.reset();
        editor.reset();
    }

    /** A chunk with the case's block alone in the strip, the section on and its values set. */
    juce::MemoryBlock state_with_the_block (const TailCase& c)
    {
        TheProcessor maker;
        auto& model = *maker.model;
        auto block = model.fx_strip->chain->get_block_by_instance_id (c.instance_id);
        EXPECT_NE (block, nullptr) << c.instance_id;
        if (block == nullptr)
            return {};
        EXPECT_TRUE (model.fx_strip->add_module (*block).isValid());
        model.get_param ("fx1_on")->set_value01 (1.0f);
        for (const auto& [generic, v] : c.values)
        {
            auto p = model.get_param ("fx1_" + juce::String (c.instance_id) + "_" + generic);
            EXPECT_NE (p, nullptr) << c.instance_id << " " << generic;
            if (p != nullptr)
                p->set_value01 (v);
        }
        juce::MemoryBlock chunk;
        maker.getStateInformation (chunk);
        return chunk;
    }

    /** The centre of a widget of the module, in the editor's coordinates, from the map. */
    juce::Point<int> centre_of (const juce::String& instance_id, const juce::String& widget_id)
    {
        auto* module = dynamic_cast<BlockWidget*> (find_tail_module (*map, instance_id));
        if (module == nullptr)
            return { -1, -1 };
        auto* c = module->kit->find_component (widget_id);
        if (c == nullptr || c->getWidth() <= 0)
            return { -1, -1 };
        return map->getLocalArea (c, c->getLocalBounds()).getCentre();
    }

    /** The widget's rectangle in the editor's coordinates, from the map; empty without it. */
    juce::Rectangle<int> area_of (const juce::String& instance_id, const juce::String& widget_id)
    {
        auto* module = dynamic_cast<BlockWidget*> (find_tail_module (*map, instance_id));
        auto* c = module != nullptr ? module->kit->find_component (widget_id) : nullptr;
        return c != nullptr ? map->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    /** Pixels of the area on the screen within a small distance of the colour. */
    int pixels_of_colour (juce::Rectangle<int> area, juce::uint32 colour)
    {
        int count = 0;
        for (auto p : input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight()))
        {
            const int dr = (int) ((p >> 16) & 0xff) - (int) ((colour >> 16) & 0xff);
            const int dg = (int) ((p >> 8) & 0xff) - (int) ((colour >> 8) & 0xff);
            const int db = (int) (p & 0xff) - (int) (colour & 0xff);
            count += std::abs (dr) + std::abs (dg) + std::abs (db) < 40 ? 1 : 0;
        }
        return count;
    }

    void click (juce::Point<int> at)
    {
        test::drag_through (input, { at });
        test::pump_messages (300);
    }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    std::unique_ptr<TheProcessor> map_processor;
    std::unique_ptr<juce::AudioProcessorEditor> map;
};

TEST_P (TailBlockPanels, TheGearOpensTheSettingsWhoseClearEmptiesTheRingingTail)
{
    const auto& c = GetParam();
    const auto chunk = state_with_the_block (c);
    ASSERT_FALSE (chunk.isEmpty());

    plugin = test::load_bundle (tail_rate, tail_block);
    ASSERT_NE (plugin, nullptr);
    plugin->set_chunk (chunk);
    test::pump_messages (400);
    editor.reset (plugin->instance().createEditor());
    ASSERT_NE (editor, nullptr);
    window = std::make_unique<test::HostWindow> (*editor);

    // The map: the same state in an editor of the same size, built in this process.
    map_processor = std::make_unique<TheProcessor>();
    map_processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    test::pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
    map.reset (map_processor->createEditor());
    ASSERT_NE (map, nullptr);
    map->setSize (editor->getWidth(), editor->getHeight());

    // The development switch reads the layout within a second of an editor opening (later on a
    // busy machine); the shipped layout holds the module too, on a tab that is not shown.
    ASSERT_TRUE (test::pump_until (
        [&] {
        auto* module = find_tail_module (*map, c.instance_id);
        return module != nullptr && test::shown_within (*module, *map);
        },
        20000))
        << "waited 20 s for the module row of the in-process editor";
    ASSERT_TRUE (test::wait_until_the_screen_shows (input, *map, "the module row"));

    const auto gear = centre_of (c.instance_id, "gear");
    ASSERT_GE (gear.x, 0) << "no gear on the module";

    // A note, then its tail after the voice has ended.
    plugin->render (test::held_note (57, 0.3), c.wait_seconds, tail_block);
    const auto ringing = plugin->render ({}, 0.3, tail_block);
    const float before = tail_rms (ringing, 0);
    ASSERT_GT (before, 1.0e-3f) << "no tail to clear";

    // LOOPHOLE's grid lights the rows whose windows play.
    const auto grid = area_of (c.instance_id, "matrix");
    const auto lit_colour = test::read_colour_table()["green"];
    if (! grid.isEmpty())
    {
        EXPECT_TRUE (test::pump_until ([&] { return pixels_of_colour (grid, lit_colour) > 0; }, 10000))
            << "waited 10 s for the grid to show a window over the ringing loops";
    }

    const auto main_tab = input.grab (0, 0, editor->getWidth(), editor->getHeight());
    click (gear);

    // In the map the settings tab is opened the same way, so the CLEAR button has its place once
    // the screen shows the same.
    auto* module = dynamic_cast<BlockWidget*> (find_tail_module (*map, c.instance_id));
    ASSERT_NE (module, nullptr);
    auto* detail = dynamic_cast<TabbedLayout*> (module->kit->find_component ("detail"));
    ASSERT_NE (detail, nullptr);
    detail->setCurrentTabIndex (1);
    const bool settings_shown = test::wait_until_the_screen_shows (input, *map, "the module's settings",
                                                                   map->getLocalArea (detail, detail->getLocalBounds()));
    test::keep_screen (input, editor->getWidth(), editor->getHeight(), juce::String ("tail_panel_settings_") + c.instance_id);
    ASSERT_TRUE (settings_shown);
    EXPECT_NE (input.grab (0, 0, editor->getWidth(), editor->getHeight()), main_tab) << "the gear changed nothing on the screen";
    const auto clear = centre_of (c.instance_id, "clear");
    ASSERT_GE (clear.x, 0) << "no CLEAR in the settings";

    // Without a click the tail rings on; the click empties it from the next block on.
    const float still = tail_rms (plugin->render ({}, 0.1, tail_block), 0);
    EXPECT_GT (still, before * 0.05f) << "the tail died by itself: the check would prove nothing";
    click (clear);

    // The plug-in handles the clicks in order, on its message thread, later on a busy machine: a
    // second click on the gear closes the settings again, and once the screen shows that, the
    // click on CLEAR has been handled too. No audio runs meanwhile.
    click (gear);
    detail->setCurrentTabIndex (0);
    ASSERT_TRUE (test::wait_until_the_screen_shows (input, *map, "the module's main controls again",
                                                    map->getLocalArea (detail, detail->getLocalBounds())));
    plugin->render ({}, (double) tail_block / tail_rate, tail_block);

    // The cleared lines wait a gap of at least a fifth of a second before their next windows.
    if (! grid.isEmpty())
    {
        EXPECT_TRUE (test::pump_until ([&] { return pixels_of_colour (grid, lit_colour) == 0; }, 10000))
            << "waited 10 s for the grid to stop showing windows over the cleared loops";
    }

    // What is left is the voice's own last breath, some 40 dB and more under the tail.
    const float cleared = tail_rms (plugin->render ({}, 0.2, tail_block), 0);
    EXPECT_LT (cleared, before * 0.01f) << "rms " << before << " before the CLEAR";
    EXPECT_LT (cleared, still * 0.01f);
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, TailBlockPanels,
    ::testing::Values (TailCase { "CLOUDS", "CloudsFx_1", { { "Wet", 1.0f }, { "Size", 1.0f } }, 1.5 },
                       TailCase { "SHIMMER", "ShimmerFx_1", { { "Wet", 1.0f }, { "Size", 1.0f } }, 1.5 },
                       TailCase { "GRAINS", "GrainFx_1", { { "Wet", 1.0f }, { "Jit", 1.0f } }, 0.8 },
                       TailCase { "LOOPHOLE", "Loophole_1", { { "Wet", 1.0f }, { "Dense", 1.0f }, { "Decay", 1.0f } }, 1.5 }),
    [] (const ::testing::TestParamInfo<TailCase>& info) { return std::string (info.param.instance_id); });

} // namespace
} // namespace tessaron
