/*
 * Checks how numbers, bar divisions, menu entries and slider labels become text. The first tests
 * feed tables of inputs straight to the formatting functions. The later ones bind real sliders to
 * host parameters, partly through a small page class, and read the label back after mouse events
 * and value changes. A change made on another thread reaches a bound label when the editor's
 * param_poller is polled, so that test polls by hand, and the page must still be alive at that
 * moment.
 */
#include "ui/widgets/buttons/ButtonTestSupport.h"

#include "ui/framework/kit/LookAndFeel.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/LabelBindings.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/ValueTexts.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>

namespace tessaron
{
namespace
{

using test::ButtonFixture;

const juce::String section_sign (juce::CharPointer_UTF8 ("\xc2\xa7"));

TEST (ValueTexts, FormatNumber)
{
    struct Case
    {
        float value;
        int decimals;
        const char* expected;
    };
    // 2.5 is exact in binary and so a true tie: halves go away from zero, where rounding to even
    // would give "2". -0.4 rounds to zero and must lose its minus sign, which printf-style
    // formatting would keep as "-0".
    const Case cases[] = { { 2.5f, 0, "3" }, { -2.5f, 0, "-3" }, { 0.25f, 2, "0.25" },
                           { 0.4f, 0, "0" }, { -0.4f, 0, "0" },  { 7.0f, 1, "7.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (format_number (c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST (ValueTexts, DivisionTextTakesTheNearestRowAndTellsTheDirection)
{
    const auto table = make_bpm_division_table();
    ASSERT_EQ (table.names.size(), 27);
    EXPECT_EQ (table.names[table.row_of_id[0]], "1 bar");
    EXPECT_EQ (table.names[table.row_of_id[2]], "2 bar");
    EXPECT_EQ (table.names[table.row_of_id[26]], "1/32t");
    EXPECT_FALSE (table.row_of_id.contains (-1)) << "every id has its row";

    struct Case
    {
        float value;
        const char* expected;
    };
    // Values count notes per bar, so 1/8d is 8 / 1.5 = 5.33. The suffix tells on which side of the
    // row the value lies: 5.0 is below and gets +, 5.5 is above and gets -. 1.0004 is near enough
    // to pass as exact. Where no row fits, the name is empty and the suffix stands alone.
    const Case cases[] = {
        { 1.0f, "1 bar" },    { 1.0004f, "1 bar" },        { 0.9f, "1 bar +" }, { 1.1f, "1 bar -" },
        { 5.5f, "1/8d -" },   { 5.0f, "1/8d +" },          { 7.0f, "1/8 +" }, // 8 and 6 equally near: the faster row, which comes first
        { 48.0f, "1/32t" },   { 1.0f / 64.0f, "64 bars" }, { 200000.0f, " -" }, // no row within 100000
        { -200000.0f, " +" }, { std::nanf (""), " -" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (table.division_text (c.value), c.expected) << c.value;

    EXPECT_EQ (table.nearest_row (7.0f), 7) << "8 (row 7) comes before 6 (row 8)";

    // A value without a row divides by nothing.
    for (const float far : { 200000.0f, -200000.0f, std::numeric_limits<float>::infinity() })
    {
        // The exception flags are sticky: one left over from earlier arithmetic would fail the
        // check below if it were not cleared.
        std::feclearexcept (FE_ALL_EXCEPT);
        table.division_text (far);
        EXPECT_FALSE (std::fetestexcept (FE_DIVBYZERO | FE_INVALID)) << far;
    }
    // No distance to NaN compares as smaller, so no row is chosen. NaN is kept out of the loop
    // above because ordered comparisons with it can raise FE_INVALID by themselves.
    EXPECT_EQ (table.nearest_row (std::nanf ("")), -1);
}

TEST (ValueTexts, MenuItemMarkers)
{
    struct Case
    {
        juce::String text;
        const char* shown;
        bool tick_box, active;
    };
    // The section sign makes an entry a tick box, and the $ then decides whether it is active.
    // Without the sign an entry is active either way, as "LOAD PRESET ..." and "50$%" show, but
    // the markers are still cut from the shown text.
    const Case cases[] = {
        { "USE OPENGL%" + section_sign, "USE OPENGL", true, false },
        { "LOAD PRESET ...", "LOAD PRESET ...", false, true },
        { mark_switch_item ("REMEMBER UI DIMENSIONS"), "REMEMBER UI DIMENSIONS", true, true },
        { mark_switch_item ("USE OPENGL", false), "USE OPENGL", true, false },
        { mark_switch_item ("USE OPENGL", true), "USE OPENGL", true, true },
        { "50$%", "50", false, true },
    };
    for (const auto& c : cases)
    {
        const auto markers = read_popup_item_markers (c.text);
        EXPECT_EQ (markers.text, c.shown) << c.text;
        EXPECT_EQ (markers.tick_box, c.tick_box) << c.text;
        EXPECT_EQ (markers.tick_enabled, c.active) << c.text;
    }
    EXPECT_EQ (mark_switch_item ("A"), "A%" + section_sign + "$");
}

// ---- texts of a bound slider and the label bindings ---------------------------------------------

struct Labels : ButtonFixture
{
    std::unique_ptr<LabeledSlider> slider (const juce::String& param_id = {})
    {
        auto s = std::make_unique<LabeledSlider> (editor.get(), false);
        s->setBounds (0, 0, 60, 80);
        if (param_id.isNotEmpty())
            s->sync (host[param_id], &host.undo);
        return s;
    }

    // Takes the value in the parameter's own units and normalises it, because
    // setValueNotifyingHost expects 0 to 1.
    void set_plain (const juce::String& id, float plain)
    {
        auto& p = host.processor.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    juce::String label (LabeledSlider& s) { return s.label->getText(); }
};

TEST_F (Labels, SignedValueText)
{
    struct Case
    {
        const char* param;
        float value;
        const char* expected;
    };
    // For t_trans a zero leaves the bare prefix, and 0.4 counts as zero, while t_fine still shows
    // 0.00. Positive values get a plus for t_trans and t_fine but not for t_level.
    const Case cases[] = {
        { "t_trans", 0.0f, "TRANS" },     { "t_trans", 0.4f, "TRANS" },  { "t_trans", 1.0f, "TRANS+1" },
        { "t_trans", -2.0f, "TRANS-2" },  { "t_level", 5.0f, "TRANS5" }, { "t_fine", 0.0f, "TRANS0.00" },
        { "t_fine", 0.5f, "TRANS+0.50" },
    };

    for (const auto& c : cases)
    {
        auto s = slider (c.param);
        set_plain (c.param, c.value);
        EXPECT_EQ (signed_value_text (*s, "TRANS", ""), c.expected) << c.param << " at " << c.value;
    }

    auto unbound = slider();
    EXPECT_EQ (signed_value_text (*unbound, "OCT", "x"), "OCT");
    EXPECT_EQ (param_name_text (*unbound), "unsynced");
    EXPECT_EQ (param_value_text (*unbound, 2.26f), "2.3") << "one decimal without a parameter";

    auto bound = slider ("t_cont");
    EXPECT_EQ (param_name_text (*bound), "CUTOFF");
    EXPECT_EQ (param_value_text (*bound, 12.34f), "12.3 %");
}

// The smallest page that can bind sliders: it answers get_kit with the kit handed in. It holds a
// reference, so the tests declare the kit first and it outlives the page.
struct Page : TheUixBase
{
    Page (PluginUi& editor, UiKit& k)
        : TheUixBase (editor),
          kit (k)
    {
    }
    UiKit& get_kit() override { return kit; }
    UiKit& kit;
};

TEST_F (Labels, PressDragAndReleaseSwapValueAndName)
{
    UiKit kit ("labels");
    auto* bound = slider ("t_cont").release();
    auto* unbound = slider().release();
    kit.add_component ("bound", bound, true);
    kit.add_component ("unbound", unbound, true);
    Page page (*editor, kit);
    page.bind_slider_sync ("bound");
    page.bind_slider_sync ("unbound");
    set_plain ("t_cont", 42.0f);

    EXPECT_EQ (label (*bound), "CUTOFF");
    test::press (*bound, *bound, { 5.0f, 5.0f });
    EXPECT_EQ (label (*bound), "42.0 %");
    // Changed while the button is held: the drag must show the new value, not the one from the
    // press.
    set_plain ("t_cont", 43.0f);
    bound->observer.mouseDrag (test::mouse_event (*bound, { 5.0f, 9.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (label (*bound), "43.0 %");
    bound->observer.mouseUp (test::mouse_event (*bound, { 5.0f, 9.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (label (*bound), "CUTOFF");

    test::press (*bound, *bound, { 5.0f, 5.0f }, true);
    EXPECT_EQ (label (*bound), "CUTOFF") << "a right press without movement changes nothing";

    test::press (*unbound, *unbound, { 5.0f, 5.0f });
    EXPECT_EQ (label (*unbound), "NOT SYNCED");
    unbound->observer.mouseUp (test::mouse_event (*unbound, { 5.0f, 5.0f }));
    EXPECT_EQ (label (*unbound), "unsynced");

    auto* callback = slider ("t_trans").release();
    auto* callback_unbound = slider().release();
    kit.add_component ("cb", callback, true);
    kit.add_component ("cb_unbound", callback_unbound, true);
    // The callback gets the plain value, 3.0 here, not the 0 to 1 fraction.
    page.bind_slider_callback ("cb", [] (float v) { return "T " + juce::String (v, 1); });
    page.bind_slider_callback ("cb_unbound", [] (float) { return juce::String ("never"); });
    // No component has this name, and binding it must do no harm.
    page.bind_slider_callback ("missing", [] (float) { return juce::String ("never"); });
    set_plain ("t_trans", 3.0f);
    test::press (*callback, *callback, { 5.0f, 5.0f });
    EXPECT_EQ (label (*callback), "T 3.0");
    callback->observer.mouseUp (test::mouse_event (*callback, { 5.0f, 5.0f }));
    EXPECT_EQ (label (*callback), "TRANS");
    // The sync binding falls back to "unsynced" on release; this one leaves the label empty and
    // must not show the callback's text.
    callback_unbound->observer.mouseUp (test::mouse_event (*callback_unbound, { 5.0f, 5.0f }));
    EXPECT_EQ (label (*callback_unbound), "") << "released unbound: empty";
}

TEST_F (Labels, AutomationFromAnotherThreadShowsOnTheMessageThreadAndStopsWithThePage)
{
    UiKit kit ("live");
    auto* trans = slider ("t_trans").release();
    kit.add_component ("osc_trans", trans, true);
    auto page = std::make_unique<Page> (*editor, kit);
    page->bind_slider_text ("osc_trans", "TRANS", "");
    EXPECT_EQ (label (*trans), "TRANS") << "right at once";

    auto& p = host.processor.parameter ("t_trans");
    std::thread automation ([&] { p.setValueNotifyingHost (p.convertTo0to1 (4.0f)); });
    // Joined before the label is read, so the thread's change is complete and the check races with
    // nothing.
    automation.join();
    EXPECT_EQ (label (*trans), "TRANS") << "nothing is set from the automation thread";
    editor->param_poller.poll();
    EXPECT_EQ (label (*trans), "TRANS+4") << "the editor's tick delivers it";

    set_plain ("t_trans", -3.0f);
    editor->param_poller.poll();
    EXPECT_EQ (label (*trans), "TRANS-3") << "and a message-thread change (an undo, a preset) too";

    // Ending the page must end its binding: neither the 7 set here nor the 9 from the thread may
    // show, even after a poll. The slider belongs to the kit, so its label can still be read.
    page.reset();
    set_plain ("t_trans", 7.0f);
    std::thread later ([&] { p.setValueNotifyingHost (p.convertTo0to1 (9.0f)); });
    later.join();
    editor->param_poller.poll();
    EXPECT_EQ (label (*trans), "TRANS-3") << "nothing after the page died";
}

} // namespace
} // namespace tessaron
