// The module row of the bundle's editor in a host's window, driven through the X server: a drag
// reorders the modules of the host's state, a click on a module's name switches it, and a new
// state rebuilds the row. Runs as a CTest case on a display of its own (e2e.OwnDisplay.ModuleStripBundle).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaron
{
namespace
{

/** The embedded layout with the editor's own kit replaced by the module row and its section
    buttons below, so the modules lie where the test knows they are. */
juce::String layout_with_the_row_alone()
{
    return test::layout_with_editor_rows ("            fx1_strip H=20\r\n"
                                          "            HL H=1\r\n"
                                          "                Burger=fx1_burger\r\n"
                                          "                PrevBtn=fx1_prev\r\n"
                                          "                NextBtn=fx1_next\r\n"
                                          "                Dice=fx1_random\r\n");
}

/** The instance ids of the effect strip's modules in a chunk, in strip order. */
juce::StringArray strip_order (const juce::MemoryBlock& chunk)
{
    juce::StringArray order;
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t) {
        if (t.getType().toString() == "fx1")
        {
            for (auto child : t)
                order.add (child.getProperty (ids::BLOCK_IID).toString());
            return;
        }
        for (auto child : t)
            walk (child);
    };
    walk (test::tree_of (chunk));
    return order;
}

class ModuleStripBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        plugin->set_chunk (state_with ({ "REVERB", "DELAY", "CHORUS" }));
        test::pump_messages (400);
        ASSERT_EQ (strip_order (plugin->get_chunk()), modules);

        plugin->instance().addListener (&gestures);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);

        // Once the development switch has read the layout, the row fills the window and the first
        // module's header lies at its top left.
        const auto shown = test::show_development_layout (input, editor->getWidth(), dev.folder, layout_with_the_row_alone());
        ASSERT_TRUE (shown.isEmpty()) << shown;
        keep_screen ("module_strip_bundle_start");
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        if (plugin != nullptr)
            plugin->instance().removeListener (&gestures);
    }

    /** A chunk of the instance with these modules (menu names) in the strip, in this order. */
    juce::MemoryBlock state_with (const juce::StringArray& names)
    {
        TheProcessor maker;
        auto& model = *maker.model;
        modules.clear();
        on_ids.clear();

        for (const auto& name : names)
            for (const auto& block : model.fx_chain->instances)
                if (block->name == name && block->instance == 1)
                {
                    model.fx_strip->add_module (*block);
                    modules.add (block->instance_id);
                    on_ids.add (block->on_param->def.id);
                }

        juce::MemoryBlock chunk;
        maker.getStateInformation (chunk);
        return chunk;
    }

    int slot_width() const { return editor->getWidth() / 5; }
    juce::Point<int> name_of (int module) const { return { module * slot_width() + slot_width() / 2, editor->getHeight() / 14 }; }

    void drag (std::vector<juce::Point<int>> path) { test::drag_through (input, path); }

    std::vector<uint32_t> module_pixels (int module)
    {
        return input.grab (module * slot_width(), 0, slot_width(), editor->getHeight());
    }

    /** Whether the slot shows a module's rule in its accent colour: a row in the upper third
        that is mostly one saturated colour (a greyed module's rule is grey). */
    bool shows_accent_rule (int module)
    {
        const int w = slot_width();
        const auto pixels = input.grab (module * w, 0, w, editor->getHeight() / 3);
        for (int y = 0; y < editor->getHeight() / 3; ++y)
        {
            int saturated = 0;
            for (int x = 0; x < w; ++x)
            {
                const auto p = pixels[(size_t) (y * w + x)];
                const int r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
                saturated += std::max ({ r, g, b }) - std::min ({ r, g, b }) > 80 ? 1 : 0;
            }
            if (saturated > w * 7 / 10)
                return true;
        }
        return false;
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    test::HostGestures gestures;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    juce::StringArray modules, on_ids;
};

/** Every kind of the catalogue, five to a row: each module builds from its layout without a
    missing definition or a failed look-up of its kit in the instance's log (the other pages miss
    their widgets in this layout and say so). First of the cases: the
    bundle's logger writes where the first instance of the process was made. */
TEST_F (ModuleStripBundle, EveryCatalogueModuleShowsInTheRowWithoutALayoutError)
{
    juce::StringArray names;
    {
        TheProcessor maker;
        for (const auto& block : maker.model->fx_chain->instances)
            if (block->instance == 1)
                names.add (block->name);
    }
    ASSERT_EQ (names.size(), 22);

    for (int first = 0; first < names.size(); first += 5)
    {
        juce::StringArray group;
        for (int i = first; i < juce::jmin (first + 5, names.size()); ++i)
            group.add (names[i]);

        plugin->set_chunk (state_with (group));
        test::pump_messages (800);
        EXPECT_EQ (strip_order (plugin->get_chunk()), modules);
        keep_screen ("module_strip_bundle_catalogue_" + juce::String (first / 5 + 1));
    }

    juce::StringArray errors;
    const auto logs = folders.user.folder.findChildFiles (juce::File::findFiles, true, "*logfile*");
    ASSERT_FALSE (logs.isEmpty()) << "the instance wrote no log here";
    for (const auto& file : logs)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("Did not found definition") || (line.contains ("uikit ") && line.contains (" failed"))
                || line.contains ("Cant parse"))
                errors.add (line);
    }
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
}

TEST_F (ModuleStripBundle, DraggingTheSecondModuleOntoTheFirstSwapsThemInTheHostsState)
{
    const auto from = name_of (1), to = name_of (0);
    drag ({ from, from.translated (-10, 0), from.translated (-40, 0), from.translated (-100, 0), to.translated (20, 0), to });
    keep_screen ("module_strip_bundle_swapped");

    EXPECT_EQ (strip_order (plugin->get_chunk()), juce::StringArray (modules[1], modules[0], modules[2]));
}

TEST_F (ModuleStripBundle, AClickOnAModulesNameSwitchesItInOneGestureAndGreysIt)
{
    auto* on = plugin->find_parameter (on_ids[2]);
    ASSERT_NE (on, nullptr);
    ASSERT_GT (on->getValue(), 0.5f);
    const auto before = module_pixels (2);
    ASSERT_TRUE (shows_accent_rule (2));

    drag ({ name_of (2) });
    // The screen follows the editor's next paint, which a busy machine may delay.
    EXPECT_TRUE (test::pump_until ([&] { return ! shows_accent_rule (2); })) << "waited for the switched-off module to grey";

    EXPECT_LT (on->getValue(), 0.5f);
    const auto index = juce::String (on->getParameterIndex());
    EXPECT_EQ (gestures.get(), juce::StringArray ("begin " + index, "end " + index));
    EXPECT_NE (module_pixels (2), before) << "the switched-off module looks the same";
    EXPECT_TRUE (shows_accent_rule (1));
    keep_screen ("module_strip_bundle_switched_off");
}

TEST_F (ModuleStripBundle, ANewStateWithOtherModulesRebuildsTheRow)
{
    ASSERT_TRUE (shows_accent_rule (2));
    const auto before = input.grab (0, 0, editor->getWidth(), editor->getHeight());
    plugin->set_chunk (state_with ({ "GAIN", "PHASER" }));
    // The row rebuilds after the load; on a busy machine that can take a few ticks more.
    test::pump_until ([&] { return shows_accent_rule (0) && shows_accent_rule (1) && ! shows_accent_rule (2); }, 5000);
    test::pump_messages (200);

    EXPECT_EQ (strip_order (plugin->get_chunk()), modules);
    EXPECT_TRUE (shows_accent_rule (0));
    EXPECT_TRUE (shows_accent_rule (1));
    EXPECT_FALSE (shows_accent_rule (2)) << "the third module of the old state is still shown";
    const auto after = input.grab (0, 0, editor->getWidth(), editor->getHeight());
    EXPECT_NE (after, before);
    keep_screen ("module_strip_bundle_new_state");
}


} // namespace
} // namespace tessaron
