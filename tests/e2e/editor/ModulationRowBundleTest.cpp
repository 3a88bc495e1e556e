// The bundle's modulation row in a host's window, driven through the X server: a dial dragged on
// the selected slider makes one modulation the host state holds and lights its slot, a held right
// button shows the cables, and a state from the host lights or dims the slots it names.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.BundleModulationRow).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

constexpr const char* row_knob_param = "fil_cutoff_a";

/** The embedded layout text with the editor's own kit replaced by a knob above the modulation
    row (the row's own macros, as the embedded text defines them), so the test knows where each
    dial lies: 12 slots of 90 px across the lower third. */
juce::String layout_with_the_row()
{
    const auto text = test::shipped_layout();
    const auto slot_definitions = test::modulation_slot_definitions (text);
    if (slot_definitions.isEmpty())
        return {};
    return test::with_kit (text, "plugin_ui",
                           slot_definitions
                               + test::editor_kit ("            HL H=2\r\n"
                                                   "                Slider=test_knob sync_to=\""
                                                   + juce::String (row_knob_param)
                                                   + "\" style=\"dial\"\r\n"
                                                     "                SPACER W=3\r\n"
                                                     "            HL=mod_slots H=1\r\n"
                                                   + test::modulation_slots ("                ")));
}

/** The modulations of a chunk: (source, destination) of each "MOD" node. */
juce::StringArray modulations_of (const juce::MemoryBlock& chunk)
{
    juce::StringArray found;
    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t) {
        if (t.hasType ("MOD"))
        {
            juce::StringArray values;
            for (int i = 0; i < t.getNumProperties(); ++i)
                values.add (t.getProperty (t.getPropertyName (i)).toString());
            found.add (values.joinIntoString (" "));
        }
        for (const auto& child : t)
            walk (child);
    };
    walk (test::tree_of (chunk));
    return found;
}

/** The chunk with every modulation's source id replaced, or with every modulation taken out. */
juce::MemoryBlock rewritten (const juce::MemoryBlock& chunk, const juce::String& from, const juce::String& to, bool drop)
{
    auto tree = test::tree_of (chunk);
    std::function<void (juce::ValueTree)> walk = [&] (juce::ValueTree t) {
        for (int c = t.getNumChildren(); --c >= 0;)
        {
            auto child = t.getChild (c);
            if (child.hasType ("MOD") && drop)
            {
                t.removeChild (c, nullptr);
                continue;
            }
            if (child.hasType ("MOD"))
                for (int i = 0; i < child.getNumProperties(); ++i)
                    if (child.getProperty (child.getPropertyName (i)).toString() == from)
                        child.setProperty (child.getPropertyName (i), to, nullptr);
            walk (child);
        }
    };
    walk (tree);
    return test::chunk_of (tree);
}

class BundleModulationRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        layout = layout_with_the_row();
        ASSERT_TRUE (layout.isNotEmpty());

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        // The start patch may bring modulations of its own: the test starts from none.
        plugin->set_chunk (rewritten (plugin->get_chunk(), {}, {}, true));
        ASSERT_TRUE (modulations_of (plugin->get_chunk()).isEmpty());
        open_editor();
        for (int i = 0; i < 12; ++i)
            dimmed.push_back (brightness (i));
    }

    void open_editor()
    {
        // Each editor opens on the shipped layout and reads the test's once it is written.
        dev.folder.getChildFile ("Layout.cpp").deleteFile();
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);

        const auto shown = test::show_development_layout (input, editor->getWidth(), dev.folder, layout);
        ASSERT_TRUE (shown.isEmpty()) << shown;
        test::pump_messages (300);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    /** Slot i's dial: its centre on the screen. */
    juce::Point<int> dial_centre (int slot)
    {
        const int w = editor->getWidth(), h = editor->getHeight();
        const int slot_w = w / 12;
        const int top = h * 2 / 3;
        return { slot * slot_w + slot_w * 14 / 22, top + (h - top) / 3 };
    }

    /** The summed brightness of slot i's lower row (label and value display): greyed while the
        slot is dimmed. The dial is left out: its pie shows the depth whether dimmed or not. */
    long brightness (int slot)
    {
        const int w = editor->getWidth() / 12, h = editor->getHeight(), top = h * 2 / 3;
        const int row_top = top + (h - top) * 2 / 3;
        long sum = 0;
        for (auto p : input.grab (slot * w + 2, row_top + 2, w - 4, h - row_top - 4))
            sum += (long) ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        return sum;
    }

    /** Whether slot i is lit: a twentieth brighter than its lower row was when the test began,
        with no modulation at all (the background's gradient makes each slot's own measure differ;
        the row's ground, the same lit or dimmed, takes most of the sum: a lit row reads 1.08 to
        1.13 times its dimmed one, a dimmed row exactly once). */
    bool lit (int slot) { return brightness (slot) > dimmed[(size_t) slot] + dimmed[(size_t) slot] / 20; }

    void press (int button, juce::Point<int> at, bool down)
    {
        input.move (at.x, at.y);
        test::pump_messages (100);
        input.button (button, down);
        test::pump_messages (200);
    }

    void drag_up (juce::Point<int> from, int distance)
    {
        test::drag_line (input, from, from.translated (0, -distance), distance / 5);
    }

    juce::Point<int> knob_centre() { return { editor->getWidth() / 8, editor->getHeight() / 3 }; }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    static constexpr int mac_2 = 4;
    static constexpr int uni_1 = 7;

    test::InstrumentFolders folders;
    juce::String layout;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    std::vector<long> dimmed;
};

TEST_F (BundleModulationRow, ADialDraggedOnTheSelectedSliderMakesOneModulationAndLightsItsSlot)
{
    keep_screen ("modulation_row_start");

    press (1, knob_centre(), true);
    press (1, knob_centre(), false);
    drag_up (dial_centre (uni_1), 40);
    keep_screen ("modulation_row_dragged");

    const auto mods = modulations_of (plugin->get_chunk());
    ASSERT_EQ (mods.size(), 1) << mods.joinIntoString (" | ");
    EXPECT_TRUE (mods[0].contains ("UNI_1"));
    EXPECT_TRUE (mods[0].contains (row_knob_param));
    // The slot lights in the editor's next paint, which a busy machine may delay.
    EXPECT_TRUE (test::pump_until ([&] { return lit (uni_1); }, 5000)) << "waited for UNI_1's slot to light";

    // The right button held on the modulated slider shows its cables; the release takes them away.
    // The screen follows the editor's next paint, which a busy machine may delay.
    const auto screen = [&] { return input.grab (0, 0, editor->getWidth(), editor->getHeight()); };
    const auto before = screen();
    press (3, knob_centre(), true);
    EXPECT_TRUE (test::pump_until ([&] { return test::differing (screen(), before) > before.size() / 10; }))
        << "waited for the cables to show; " << test::differing (screen(), before) << " pixels changed";
    keep_screen ("modulation_row_cables");
    press (3, knob_centre(), false);
    EXPECT_TRUE (test::pump_until ([&] { return test::differing (screen(), before) < before.size() / 100; }))
        << "waited for the cables to go; " << test::differing (screen(), before) << " pixels are left changed";
}

TEST_F (BundleModulationRow, AStateFromTheHostLightsTheSlotsOfItsSourcesAndDimsTheOthers)
{
    // A modulation from MAC_2, made from one the dial makes, then one without any.
    press (1, knob_centre(), true);
    press (1, knob_centre(), false);
    EXPECT_FALSE (lit (mac_2));
    drag_up (dial_centre (uni_1), 40);
    const auto with_uni = plugin->get_chunk();
    ASSERT_EQ (modulations_of (with_uni).size(), 1);
    EXPECT_TRUE (test::pump_until ([&] { return lit (uni_1); }, 5000)) << "UNI_1's slot lit by the new modulation";

    plugin->set_chunk (rewritten (with_uni, "UNI_1", "MAC_2", false));
    ASSERT_TRUE (test::pump_until (
        [&] {
        const auto modulations = modulations_of (plugin->get_chunk());
        return ! modulations.isEmpty() && modulations[0].contains ("MAC_2");
        },
        test::load_wait_ms))
        << "the state from the host was loaded";
    EXPECT_TRUE (test::pump_until ([&] { return lit (mac_2) && ! lit (uni_1); }, 5000))
        << "MAC_2's slot lit and UNI_1's dimmed after the load";
    keep_screen ("modulation_row_mac2");
    EXPECT_TRUE (lit (mac_2));
    EXPECT_FALSE (lit (uni_1));

    plugin->set_chunk (rewritten (with_uni, {}, {}, true));
    EXPECT_TRUE (test::pump_until ([&] { return ! lit (mac_2); }, test::load_wait_ms))
        << "MAC_2's slot dimmed once the state without modulations was loaded";

    // Reopened, the editor shows the slots as the state says.
    plugin->set_chunk (rewritten (with_uni, "UNI_1", "MAC_2", false));
    window.reset();
    editor.reset();
    open_editor();
    const bool reopened_lit = test::pump_until ([&] { return lit (mac_2) && ! lit (uni_1); }, 5000);
    keep_screen ("modulation_row_reopened");
    EXPECT_TRUE (reopened_lit) << "waited for the reopened editor to light MAC_2's slot and dim UNI_1's; MAC_2 "
                               << (lit (mac_2) ? "lit" : "dimmed") << ", UNI_1 " << (lit (uni_1) ? "lit" : "dimmed");
}

} // namespace
