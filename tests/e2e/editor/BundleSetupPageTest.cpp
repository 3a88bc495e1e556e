// The bundle's SETUP panel in a host's window: a name typed through the X server reaches the
// instance's setup in the host state, and a host state's setup reaches the panel.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.BundleSetupPage).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaron;

namespace
{

constexpr const char* setup_type = "VoskSynthSetup";

constexpr uint32_t name_colour = 0x6CF6E5;  // acc_2
constexpr uint32_t value_colour = 0xFFB076; // acc_1

/** A run of columns holding pixels of one colour within a band of rows. */
struct Cluster
{
    int left = 0, right = 0;
    int width() const { return right - left + 1; }
    int centre() const { return (left + right) / 2; }
};

bool near_colour (uint32_t pixel, uint32_t colour)
{
    int distance = 0;
    for (int shift : { 0, 8, 16 })
        distance += std::abs ((int) ((pixel >> shift) & 0xff) - (int) ((colour >> shift) & 0xff));
    return distance < 30;
}

class BundleSetupPage : public ::testing::Test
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
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        frame = std::make_unique<test::HostWindow> (*editor);
        ASSERT_TRUE (test::pump_until ([this] { return clusters_of (name_colour).size() == 1; }, 30000))
            << "the setup row never showed the setup name, alone in its colour";
    }

    void TearDown() override
    {
        frame.reset();
        editor.reset();
    }

    /** The setup panel's row: the editor's rows share its height by their weights (top 1.2, the
        wavetable 11, the tabs 7, the modulation row 6.4, then the setup row 1.2, keys 1.2 and
        the bottom 0.8); the middle half of the row, where its texts are. */
    juce::Range<int> setup_band() const
    {
        const double h = editor->getHeight();
        const double top = h * 25.6 / 28.8, bottom = h * 26.8 / 28.8;
        const double quarter = (bottom - top) / 4.0;
        return { (int) (top + quarter), (int) (bottom - quarter) };
    }

    /** Runs of columns in the setup row holding text of the colour, left to right; gaps under
        12 px join runs (the blanks between letters and words). */
    std::vector<Cluster> clusters_of (uint32_t colour)
    {
        const auto band = setup_band();
        const int w = editor->getWidth();
        const auto pixels = input.grab (0, band.getStart(), w, band.getLength());
        std::vector<Cluster> result;
        for (int x = 0; x < w; ++x)
        {
            bool hit = false;
            for (int y = 0; y < band.getLength() && ! hit; ++y)
                hit = near_colour (pixels[(size_t) (y * w + x)], colour);
            if (! hit)
                continue;
            if (! result.empty() && x - result.back().right < 12)
                result.back().right = x;
            else
                result.push_back ({ x, x });
        }
        return result;
    }

    void click_at (int x, int y) { test::click (input, { x, y }); }

    /** Whether the setup name's text field shows with the keyboard focus: the plug-in draws it
        in a window of its own, out of the test's reach, but on the screen the focused field's
        frame takes the name's colour, so the name's one run of text becomes the frame's two thin
        sides, wider apart than the name was. */
    bool name_field_has_focus (const Cluster& name)
    {
        const auto runs = clusters_of (name_colour);
        return runs.size() == 2 && runs[0].width() <= 4 && runs[1].width() <= 4 && runs[1].right - runs[0].left > name.width();
    }

    juce::ValueTree setup_in_host_state()
    {
        const auto chunk = plugin->get_chunk();
        return test::tree_of (chunk).getChildWithName (setup_type);
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    test::InstrumentFolders folders;
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> frame;
};

TEST_F (BundleSetupPage, ATypedNameReachesTheHostStateAndShowsMarked)
{
    keep_screen ("bundle_setup_fresh");
    const auto before = clusters_of (name_colour);
    ASSERT_EQ (before.size(), 1u) << "the setup name, alone in its colour";

    // The keys go where the plug-in's focus is once it has handled the click, which on a busy
    // machine can take longer than any fixed pause.
    click_at (before[0].centre(), setup_band().getStart() + setup_band().getLength() / 2);
    if (! test::pump_until ([&] { return name_field_has_focus (before[0]); }, 15000))
    {
        keep_screen ("bundle_setup_no_field");
        juce::String runs;
        for (const auto& run : clusters_of (name_colour))
            runs << run.left << "-" << run.right << " ";
        FAIL() << "the click on the setup name opened no text field with the keyboard focus; runs in its colour: " << runs;
    }
    for (const auto* key : { "m", "y", "space", "t", "u", "n", "i", "n", "g", "Return" })
        input.key (key);
    const bool named = test::pump_until ([this] { return setup_in_host_state()["SetupName"].toString() == "MY TUNING"; }, 15000);
    keep_screen ("bundle_setup_named");
    ASSERT_TRUE (named) << "waited 15 s for the typed name in the host's state; it holds \""
                        << setup_in_host_state()["SetupName"].toString() << "\"";

    EXPECT_EQ (setup_in_host_state()["SetupName"].toString(), "MY TUNING");
    EXPECT_TRUE (setup_in_host_state()[juce::Identifier ("PBRange")].isDouble());

    // "MY TUNING*" takes more room than "DEFAULT".
    std::vector<Cluster> after;
    test::pump_until (
        [&] {
        after = clusters_of (name_colour);
        return after.size() == 1 && after[0].width() > before[0].width() * 4 / 3;
        },
        10000);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_GT (after[0].width(), before[0].width() * 4 / 3);
}

TEST_F (BundleSetupPage, ARestoredHostStateShowsItsSetup)
{
    const auto names_before = clusters_of (name_colour);
    const auto values_before = clusters_of (value_colour);
    ASSERT_EQ (names_before.size(), 1u);
    ASSERT_GE (values_before.size(), 3u) << "master tune, glide and pitch-bend ranges";

    auto chunk = plugin->get_chunk();
    auto tree = test::tree_of (chunk);
    auto setup = tree.getChildWithName (setup_type);
    ASSERT_TRUE (setup.isValid());
    setup.setProperty ("PBRange", 12.0, nullptr);
    setup.setProperty ("SetupName", "RESTORED SETUP", nullptr);

    plugin->set_chunk (test::chunk_of (tree));
    std::vector<Cluster> names_after, values_after;
    test::pump_until (
        [&] {
        names_after = clusters_of (name_colour);
        values_after = clusters_of (value_colour);
        return names_after.size() == 1 && names_after[0].width() > names_before[0].width() * 3 / 2
            && values_after.size() == values_before.size() && values_after[2].width() > values_before[2].width() * 3 / 2;
        },
        15000);
    keep_screen ("bundle_setup_restored");

    EXPECT_EQ (setup_in_host_state()["SetupName"].toString(), "RESTORED SETUP");
    EXPECT_EQ ((double) setup_in_host_state()["PBRange"], 12.0);

    // "12" is wider than "2"; the master tune and glide range stay as they were.
    ASSERT_EQ (values_after.size(), values_before.size());
    EXPECT_EQ (values_after[0].width(), values_before[0].width());
    EXPECT_EQ (values_after[1].width(), values_before[1].width());
    EXPECT_GT (values_after[2].width(), values_before[2].width() * 3 / 2);
    ASSERT_EQ (names_after.size(), 1u);
    EXPECT_GT (names_after[0].width(), names_before[0].width() * 3 / 2) << "RESTORED SETUP is longer than DEFAULT";
}

} // namespace
