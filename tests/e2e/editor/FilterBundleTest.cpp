// The filter page of the bundle's editor in a host's window, clicked and dragged through the X
// server: on the editor as it ships, linking the filters, the shared dial, the hand-over on
// unlink and UNDO; on a row of the page's controls, the cut dial of a state in NOTCH mode and the
// grey-out of a state with a group off. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.FilterBundle).

#include "e2e/HostEditorWindow.h"
#include "e2e/InstrumentFixture.h"
#include "e2e/ShippedEditorBundle.h"
#include "e2e/XInput.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** The embedded layout with the editor's own kit replaced by one row of five equal columns: the
    link button, filter B's dial, the cut dial, UNDO and the INHARM group, so the test knows where
    each lies and what colour the group shows. */
juce::String layout_with_filter_row()
{
    return test::layout_with_editor_rows (
        "            HL=fil_row\r\n"
        "                Link=link sync_to=\"fil_is_linked\"\r\n"
        "                Slider=fil_cutoff_b style=\"elegant_dial\" sync_to=\"fil_cutoff_b\"\r\n"
        "                Slider=fil_cut_cutoff style=\"elegant_dial\" sync_to=\"fil_hpf_cutoff\"\r\n"
        "                TextActionBtn=undo text=\"UNDO\" text_clr=\"acc_1\"\r\n"
        "                VL=inharm frame_type=\"fill\" frame_clr=\"red\"\r\n"
        "                    Slider=fil_inharm style=\"elegant_dial\" sync_to=\"fil_inharm\"\r\n");
}

class FilterBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout_with_filter_row()));

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        for (const auto* id : { "fil_on", "fil_inharm_on" })
            set (id, 1.0f);
        for (const auto* id : { "fil_first_fil_on", "fil_second_fil_on", "fil_is_linked", "fil_cut_mode" })
            set (id, 0.0f);
        set ("fil_cutoff_a", 0.3f);
        set ("fil_cutoff_b", 0.8f);

        plugin->instance().addListener (&gestures);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        // The development layout replaces the shipped one within a second: the INHARM column turns red.
        ASSERT_TRUE (test::pump_until ([&] { return red_share (column_pixels (4)) > 0.3; }, 15500));
        test::settle_screen (input, 300);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        if (plugin != nullptr)
            plugin->instance().removeListener (&gestures);
    }

    juce::AudioProcessorParameter& p (const char* id)
    {
        auto* found = plugin->find_parameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }
    float value (const char* id) { return p (id).getValue(); }
    void set (const char* id, float v)
    {
        if (auto* found = plugin->find_parameter (id))
            found->setValue (v);
        test::pump_messages (50);
    }
    juce::String index (const char* id) { return juce::String (p (id).getParameterIndex()); }

    int column_x (int column) { return editor->getWidth() * (2 * column + 1) / 10; }
    int row_y() { return editor->getHeight() / 2; }

    void click_column (int column) { test::click (input, { column_x (column), row_y() }); }

    void drag_up (int column, int pixels)
    {
        test::drag_line (input, { column_x (column), row_y() }, { column_x (column), row_y() - pixels }, pixels / 5, 15);
    }

    std::vector<uint32_t> column_pixels (int column)
    {
        const int w = editor->getWidth() / 5;
        return input.grab (column * w + 4, editor->getHeight() / 4, w - 8, editor->getHeight() / 2);
    }

    static double red_share (const std::vector<uint32_t>& pixels)
    {
        int red = 0;
        for (auto v : pixels)
            red += (v & 0xFFFFFFu) == 0xC80028u ? 1 : 0;
        return pixels.empty() ? 0.0 : (double) red / (double) pixels.size();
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
};

} // namespace

TEST_F (FilterBundle, AStateInNotchModeEditsTheNotchCutoffAndAGroupOffShowsGreyed)
{
    const auto normal = column_pixels (4);
    ASSERT_GT (red_share (normal), 0.3);

    // A state with the cut filter in NOTCH and INHARM off, made in the host and loaded back.
    set ("fil_cut_mode", 1.0f);
    set ("fil_inharm_on", 0.0f);
    const auto notch_state = plugin->get_state();
    set ("fil_cut_mode", 0.0f);
    set ("fil_inharm_on", 1.0f);
    // What the screen shows follows the editor's next paint, which a busy machine may delay.
    EXPECT_TRUE (test::pump_until ([&] { return red_share (column_pixels (4)) > 0.3; }))
        << "waited for the INHARM column in its colour again; its share of red is " << red_share (column_pixels (4));

    plugin->set_state (notch_state);
    EXPECT_TRUE (test::pump_until ([&] { return value ("fil_cut_mode") > 0.5f && red_share (column_pixels (4)) < 0.05; }))
        << "waited for the loaded NOTCH mode and the INHARM group greyed; the mode is at " << value ("fil_cut_mode")
        << ", the column's share of red " << red_share (column_pixels (4));
    ASSERT_GT (value ("fil_cut_mode"), 0.5f);
    keep_screen ("filter_bundle_notch_inharm_off");

    const auto greyed = column_pixels (4);
    EXPECT_NE (greyed, normal) << "the INHARM group greys";
    EXPECT_LT (red_share (greyed), 0.05) << "its colour is washed out";

    const auto hpf = value ("fil_hpf_cutoff");
    const auto notch = value ("fil_notch_cutoff");
    drag_up (2, 80);
    EXPECT_GT (value ("fil_notch_cutoff"), notch + 0.02f);
    EXPECT_FLOAT_EQ (value ("fil_hpf_cutoff"), hpf);

    // Back in HPF the same dial edits the high-pass cutoff.
    set ("fil_cut_mode", 0.0f);
    test::pump_messages (300);
    const auto notch_after = value ("fil_notch_cutoff");
    drag_up (2, 60);
    EXPECT_GT (value ("fil_hpf_cutoff"), hpf + 0.02f);
    EXPECT_FLOAT_EQ (value ("fil_notch_cutoff"), notch_after);
}

namespace
{

/** The filter page as it ships: both filters off and unlinked, their cutoffs apart. */
class FilterBundleShippedPage : public test::ShippedEditorBundle
{
protected:
    void prepare() override
    {
        for (const auto& [id, value] :
             { std::pair { "fil_on", 1.0f }, std::pair { "fil_first_fil_on", 0.0f }, std::pair { "fil_second_fil_on", 0.0f },
               std::pair { "fil_is_linked", 0.0f }, std::pair { "fil_cutoff_a", 0.3f }, std::pair { "fil_cutoff_b", 0.8f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (value);
        }
        test::pump_messages (200);
    }

    juce::AudioProcessorParameter& p (const char* id)
    {
        auto* found = plugin->find_parameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }
    float value (const char* id) { return p (id).getValue(); }
    juce::String index (const char* id) { return juce::String (p (id).getParameterIndex()); }
    void click_on (const juce::String& id) { test::click (input, area_of (id).getCentre()); }
};

} // namespace

TEST_F (FilterBundleShippedPage, LinkingSwitchesBothOnTheSharedDialMovesAAndUnlinkingHandsItToB)
{
    show_tab ("fil");
    keep_screen ("shipped_filter_start");
    gestures.clear();

    // With both filters off a click on the link switches them on, the host seeing the gestures.
    click_on ("link");
    EXPECT_GT (value ("fil_is_linked"), 0.5f);
    EXPECT_GT (value ("fil_second_fil_on"), 0.5f);
    EXPECT_GT (value ("fil_first_fil_on"), 0.5f);
    const auto seen = gestures.get();
    for (const auto* id : { "fil_is_linked", "fil_second_fil_on", "fil_first_fil_on" })
    {
        EXPECT_TRUE (seen.contains ("begin " + index (id))) << id << ": " << seen.joinIntoString (", ");
        EXPECT_TRUE (seen.contains ("end " + index (id))) << id;
    }
    EXPECT_LT (seen.indexOf ("begin " + index ("fil_second_fil_on")), seen.indexOf ("begin " + index ("fil_first_fil_on")))
        << "B is switched on first";

    // UNDO in the top row takes the two switches back in one step.
    click_on ("undo");
    EXPECT_LT (value ("fil_second_fil_on"), 0.5f);
    EXPECT_LT (value ("fil_first_fil_on"), 0.5f);

    // Link again, as a user would after the undo: both on once more.
    if (value ("fil_is_linked") > 0.5f)
        click_on ("link");
    click_on ("link");
    ASSERT_GT (value ("fil_is_linked"), 0.5f);
    ASSERT_GT (value ("fil_second_fil_on"), 0.5f);

    // While linked, a drag on B's dial moves A's cutoff; B's own stays.
    const auto a_before = value ("fil_cutoff_a");
    const auto b_before = value ("fil_cutoff_b");
    drag_up (dial_area ("fil_cutoff_b"), 80);
    keep_screen ("shipped_filter_linked_drag");
    EXPECT_GT (value ("fil_cutoff_a"), a_before + 0.02f);
    EXPECT_FLOAT_EQ (value ("fil_cutoff_b"), b_before);

    // Unlinking copies A's cutoff into B, so B's dial does not jump.
    const auto shared = value ("fil_cutoff_a");
    click_on ("link");
    EXPECT_LT (value ("fil_is_linked"), 0.5f);
    EXPECT_NEAR (value ("fil_cutoff_a"), shared, 1.0e-6f);
    // The two cutoffs have ranges of their own: the same frequency, not the same 0..1 value.
    EXPECT_NE (value ("fil_cutoff_b"), b_before);
    const auto hz_a = p ("fil_cutoff_a").getCurrentValueAsText().getDoubleValue();
    const auto hz_b = p ("fil_cutoff_b").getCurrentValueAsText().getDoubleValue();
    EXPECT_GT (hz_a, 20.0);
    EXPECT_NEAR (hz_b, hz_a, 1.0e-3 * hz_a) << "B's text " << hz_b << ", A's " << hz_a;
    keep_screen ("shipped_filter_unlinked");

    // UNDO steps back over the hand-over.
    click_on ("undo");
    EXPECT_NEAR (value ("fil_cutoff_b"), b_before, 1.0e-3f);
}
