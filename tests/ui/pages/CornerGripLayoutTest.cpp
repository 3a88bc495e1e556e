// The corner grip dragged in the editor's window: the size steps the pointer makes between two
// turns of the message loop are laid out once, for the newest, on the next turn, and painted and
// sent to the window system in that turn; the size is kept in the settings once the grip is let
// go; a size the host sets is laid out at once.

#include "ui/XRequests.h"
#include "ui/pages/EditorPagesFixture.h"

#include "ui/framework/EditorSizing.h"

#include <functional>

// The framework's own single step of the Linux message loop (tests/support/MessageLoop.cpp).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessaron
{
namespace
{

/** Counts the layouts of the master layout, each with the size it was given. */
struct LayoutCount : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component& c, bool, bool resized) override
    {
        if (resized)
            sizes.push_back (c.getBounds());
    }

    std::vector<juce::Rectangle<int>> sizes;
};

/** Counts the paints of the part of the window it lies over; draws nothing. */
struct GripPaintProbe : juce::Component
{
    GripPaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** The probe's paints when the master layout is given a new size. */
struct GripPaintsAtLayout : juce::ComponentListener
{
    explicit GripPaintsAtLayout (const GripPaintProbe& p)
        : probe (p)
    {
    }
    void componentMovedOrResized (juce::Component&, bool, bool resized) override
    {
        if (resized)
            paints = probe.paints;
    }
    const GripPaintProbe& probe;
    int paints = -1;
};

/** A widget of the layout that counts its layouts; draws nothing. */
struct LayoutProbe : VoskComp
{
    explicit LayoutProbe (PluginUi* editor)
        : VoskComp (editor, LayoutMargins {})
    {
        setInterceptsMouseClicks (false, false);
    }
    void resized() override { ++layouts; }
    int layouts = 0;
};

/** Every component under the root with its bounds, in the tree's order. */
std::vector<std::pair<const juce::Component*, juce::Rectangle<int>>> placements (const juce::Component& root)
{
    std::vector<std::pair<const juce::Component*, juce::Rectangle<int>>> all;
    std::function<void (const juce::Component&)> walk = [&] (const juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            all.emplace_back (child, child->getBounds());
            walk (*child);
        }
    };
    walk (root);
    return all;
}

/** The DEFAULT_UI_SCALE the settings file on disk holds; empty when it holds none. */
juce::String grip_scale_on_disk (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return {};
    const auto* value = xml->getChildByAttribute ("name", "DEFAULT_UI_SCALE");
    return value != nullptr ? value->getStringAttribute ("val") : juce::String();
}

using CornerGrip = test::EditorPages;

TEST_F (CornerGrip, TheStepsOfADragBetweenTwoTurnsOfTheLoopAreLaidOutOnceForTheNewest)
{
    auto* master = widget ("ogl_master");
    ASSERT_NE (master, nullptr);
    LayoutCount count;
    master->addComponentListener (&count);

    const auto start = editor->getBounds();
    const juce::Point<float> corner ((float) start.getWidth() - 4.0f, (float) start.getHeight() - 4.0f);
    mouse->down (corner);
    for (int d = 10; d <= 100; d += 10)
        mouse->drag (corner + juce::Point<float> ((float) d, (float) d));

    EXPECT_GT (editor->getWidth(), start.getWidth()) << "the drag sized the editor";
    EXPECT_TRUE (count.sizes.empty()) << count.sizes.size() << " layouts before the loop turned";

    pump_messages (50);
    ASSERT_EQ (count.sizes.size(), 1u);
    EXPECT_EQ (count.sizes.back(), editor->getLocalBounds()) << "laid out for the newest size";

    mouse->up (corner + juce::Point<float> (100.0f, 100.0f));
    pump_messages (50);

    // Without the grip held, a size is laid out as it is set.
    count.sizes.clear();
    editor->setSize (start.getWidth(), start.getHeight());
    ASSERT_EQ (count.sizes.size(), 1u);
    EXPECT_EQ (count.sizes.back(), editor->getLocalBounds());

    master->removeComponentListener (&count);
}

// A step of the grip lays the whole editor out: once, not once by the new bounds and again for
// the same size (a few ms of each step at a large size). The one pass must leave every component
// where a second would put it; a layout at the size the editor already has still lays it out.
TEST_F (CornerGrip, ASizeLaysEachWidgetOutOnceWhereASecondPassWouldPutIt)
{
    auto* master = widget ("ogl_master");
    ASSERT_NE (master, nullptr);
    auto* master_layout = as_layoutable (master);
    ASSERT_NE (master_layout, nullptr);
    auto& editor_base = dynamic_cast<PluginUi&> (*editor);
    LayoutProbe probe (&editor_base);
    master->addAndMakeVisible (probe);
    pump_messages (20);

    const auto start = editor->getBounds();
    const auto height_for = [&] (int width) { return juce::roundToInt (width * (double) start.getHeight() / start.getWidth()); };
    // A grip step, a jump, a step back, the smallest size and a large one.
    for (const int width :
         { start.getWidth() + 27, start.getWidth() + 300, start.getWidth() + 273, editor_sizing::min_width, 1700 })
    {
        SCOPED_TRACE (width);
        probe.layouts = 0;
        editor->setSize (width, height_for (width));
        ASSERT_EQ (master->getLocalBounds(), editor->getLocalBounds());
        EXPECT_EQ (probe.layouts, 1) << "layouts of a widget for one size " << editor->getBounds().toString();

        const auto once = placements (*editor);
        master_layout->relayout();
        const auto twice = placements (*editor);
        ASSERT_EQ (once.size(), twice.size());
        int moved = 0;
        for (size_t i = 0; i < once.size(); ++i)
            if (once[i] != twice[i] && moved++ < 3)
                ADD_FAILURE() << once[i].first->getName() << " at " << once[i].second.toString() << " after one pass, "
                              << twice[i].second.toString() << " after a second";
        EXPECT_EQ (moved, 0) << "components a second pass moved";
        pump_messages (10);
    }

    // At the size it has, a layout asked for is run.
    probe.layouts = 0;
    editor_base.layout_pending = true;
    editor_base.lay_out_now();
    EXPECT_EQ (probe.layouts, 1) << "layouts at the same size";

    master->removeChildComponent (&probe);
}

// The window's own frames come at the display's rate, and the framework leaves each frame's
// picture in the connection to the X server until the frame after: a step painted that way shows
// two frames or more after its layout. Each step is painted in the turn of the message loop that
// lays it out (and sent then: WindowPaintTest). The settings file, a user's file written whole, is written once, with
// the size the grip was let go at, not at each step.
TEST_F (CornerGrip, AStepIsPaintedAndSentWithItsLayoutAndTheSizeKeptAtTheRelease)
{
    auto* master = widget ("ogl_master");
    ASSERT_NE (master, nullptr);
    auto& editor_base = dynamic_cast<PluginUi&> (*editor);
    GripPaintProbe probe;
    editor->addAndMakeVisible (probe);
    probe.setBounds (editor->getLocalBounds());
    GripPaintsAtLayout at_layout (probe);
    master->addComponentListener (&at_layout);
    pump_messages (100);

    auto& settings = *processor->settings;
    const auto scale_before = settings.getValue ("DEFAULT_UI_SCALE");
    const auto disk_before = grip_scale_on_disk (settings.getFile());

    const auto start = editor->getBounds();
    const juce::Point<float> corner ((float) start.getWidth() - 4.0f, (float) start.getHeight() - 4.0f);
    mouse->down (corner);
    for (const int d : { 30, 60, 90 })
    {
        SCOPED_TRACE (d);
        at_layout.paints = -1;
        const int width_before = editor->getWidth();
        mouse->drag (corner + juce::Point<float> ((float) d, (float) d));
        ASSERT_GT (editor->getWidth(), width_before) << "the drag sized the editor";

        // The loop's turns one at a time, up to the one that lays the step out.
        const auto give_up = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        while (at_layout.paints < 0 && juce::Time::getMillisecondCounterHiRes() < give_up)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        ASSERT_GE (at_layout.paints, 0) << "the step was not laid out";
        EXPECT_GT (probe.paints, at_layout.paints) << "the step was not painted in the turn that laid it out";

        EXPECT_EQ (settings.getValue ("DEFAULT_UI_SCALE"), scale_before) << "the size kept while the grip is held";
        EXPECT_EQ (grip_scale_on_disk (settings.getFile()), disk_before) << "the settings file written while the grip is held";
        // The window's frames and the framework's replies to the picture.
        pump_messages (50);
    }

    const auto end = corner + juce::Point<float> (90.0f, 90.0f);
    mouse->up (end);
    pump_messages (50);
    ASSERT_GT (editor_base.reference_height, 0);
    const double scale = (double) editor->getHeight() / (double) editor_base.reference_height;
    EXPECT_NEAR (settings.getDoubleValue ("DEFAULT_UI_SCALE"), scale, 1e-6) << "the size the grip was let go at";
    EXPECT_NEAR (grip_scale_on_disk (settings.getFile()).getDoubleValue(), scale, 1e-6) << "the settings file on disk";

    master->removeComponentListener (&at_layout);
    editor->removeChildComponent (&probe);
}

// The framework asks the window system whether the window is minimised for each shown component
// whose bounds change, a round trip to the X server each time: a step of the whole editor must not
// cost one per component (about 540 on the main page), only the few the window's own resize sends.
TEST_F (CornerGrip, AStepIsLaidOutWithoutARequestToTheXServerPerComponent)
{
    ASSERT_GT (test::x_requests_so_far(), 0u) << "no connection to an X server";
    const auto start = editor->getBounds();

    for (const int wider : { 100, 20, 0 })
    {
        SCOPED_TRACE (wider);
        const int width = start.getWidth() + wider;
        const auto before = test::x_requests_so_far();
        editor->setSize (width, juce::roundToInt (width * (double) start.getHeight() / start.getWidth()));
        const auto sent = test::x_requests_so_far() - before;
        EXPECT_LT (sent, 40u) << "requests to the X server for one layout at " << editor->getBounds().toString();
        pump_messages (20);
    }
}

} // namespace
} // namespace tessaron
