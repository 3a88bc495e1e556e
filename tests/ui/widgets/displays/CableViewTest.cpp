/*
 * Checks how CableView turns an anchor and a set of target components into cables, and how the
 * view appears, closes and paints. The routing tests call the static route() with bare rectangles
 * and compare points, so they need no view or editor. The others share a scene of nested
 * components; those that need a view get one from make_view(), set its targets and proxies, then
 * read the resolved entries or paint into an image and probe pixels. Showing and hiding are driven
 * by show(), close(), a hand-made mouse press and the kit's build signals.
 */
#include "ui/UiTestSupport.h"
#include "support/StateTestSupport.h"

#include "ui/widgets/displays/CableView.h"

#include <vector>

namespace tessaron
{
namespace
{

using Pts = std::vector<juce::Point<float>>;
using RectF = juce::Rectangle<float>;
using Entry = CableView::Entry;

// Paths are compared as text so that a failed check prints whole routes that can be read point by
// point. Both sides go through the same formatting, so equal floats give equal strings.
juce::String text_of (const Pts& points)
{
    juce::StringArray parts;
    for (auto p : points)
        parts.add ("(" + juce::String (p.x) + "," + juce::String (p.y) + ")");
    return parts.joinIntoString (" ");
}

juce::String text_of (const juce::Line<float>& l)
{
    return text_of (Pts { l.getStart(), l.getEnd() });
}

// ------------------------------------------------------------------------------------------------
// Routing as a function of rectangles

TEST (CableRouting, EachCablesPathAndArrowFollowFromTheRectangles)
{
    // The anchor: 400..500 across, 300..340 down; its centre line at x = 450.
    const RectF anchor (400, 300, 100, 40);
    juce::Component a, b, c, proxy;

    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        // False draws from the anchor to the entry. True keeps the same corner points and reverses
        // their order, so the arrow's tip moves to the anchor's edge.
        bool into_anchor;
        // Which entry's cable is checked. The other entries are there because they shift the lane
        // or stand in the way.
        size_t index;
        // Corner points from start to end. The horizontal lane lies halfway between the anchor's
        // edge and the nearest target edge on that side: with the anchor's top at 300 and target
        // bottoms at 140 and 190, it is (300 + 190) / 2 = 245. With nothing wholly below, 5000
        // takes the place of that edge, giving (340 + 5000) / 2 = 2670.
        Pts path;
        juce::Line<float> arrow;
    };

    // Detours and side entries keep 10 px from a rectangle. The obstacle spans x = 90..190 and
    // lies across the straight run at x = 140, so the cable climbs at 190 + 10 = 200 and enters
    // the target's right edge, 180, at mid-height 120. Right of the anchor this is mirrored: 790 -
    // 10 = 780. With no target above, a proxy's lane is likewise 10 px over the anchor's top, at
    // 290.
    const std::vector<Case> cases {
        { "above: up from the anchor's top, lane halfway to the target's bottom",
          { { true, { 100, 100, 80, 40 }, &a } },
          false,
          0,
          { { 450, 300 }, { 450, 220 }, { 140, 220 }, { 140, 140 } },
          { { 140, 220 }, { 140, 140 } } },
        { "below: down from the anchor's bottom to the target's top",
          { { true, { 600, 500, 80, 40 }, &a } },
          false,
          0,
          { { 450, 340 }, { 450, 420 }, { 640, 420 }, { 640, 500 } },
          { { 640, 420 }, { 640, 500 } } },
        { "overlapping the anchor: from its bottom, the lane halfway to 5000",
          { { true, { 700, 310, 60, 60 }, &a } },
          false,
          0,
          { { 450, 340 }, { 450, 2670 }, { 730, 2670 }, { 730, 310 } },
          { { 730, 2670 }, { 730, 310 } } },
        { "overlapping, with a target wholly below setting the lane",
          { { true, { 700, 310, 60, 60 }, &a }, { true, { 100, 440, 40, 40 }, &b } },
          false,
          0,
          { { 450, 340 }, { 450, 390 }, { 730, 390 }, { 730, 310 } },
          { { 730, 390 }, { 730, 310 } } },
        { "a detour around the target whose bottom edge the cable would cross",
          { { true, { 100, 100, 80, 40 }, &a }, { true, { 90, 160, 100, 30 }, &b } },
          false,
          0,
          { { 450, 300 }, { 450, 245 }, { 200, 245 }, { 200, 120 }, { 180, 120 } },
          { { 200, 120 }, { 180, 120 } } },
        { "the obstacle's own cable needs no detour",
          { { true, { 100, 100, 80, 40 }, &a }, { true, { 90, 160, 100, 30 }, &b } },
          false,
          1,
          { { 450, 300 }, { 450, 245 }, { 140, 245 }, { 140, 190 } },
          { { 140, 245 }, { 140, 190 } } },
        { "a detour on the right side of the anchor goes left of the target",
          { { true, { 800, 100, 80, 40 }, &a }, { true, { 790, 160, 100, 30 }, &b } },
          false,
          0,
          { { 450, 300 }, { 450, 245 }, { 780, 245 }, { 780, 120 }, { 800, 120 } },
          { { 780, 120 }, { 800, 120 } } },
        { "a proxy level with the anchor: into its top centre",
          { { false, { 600, 300, 80, 30 }, &proxy } },
          false,
          0,
          { { 450, 300 }, { 450, 290 }, { 640, 290 }, { 640, 300 } },
          { { 640, 290 }, { 640, 300 } } },
        { "another proxy: into its right side at mid-height",
          { { false, { 50, 600, 80, 30 }, &proxy } },
          false,
          0,
          { { 450, 300 }, { 450, 290 }, { 140, 290 }, { 140, 615 }, { 130, 615 } },
          { { 140, 615 }, { 130, 615 } } },
        { "a proxy's lane halfway to a near target above",
          { { false, { 50, 600, 80, 30 }, &proxy }, { true, { 600, 200, 40, 60 }, &a } },
          false,
          0,
          { { 450, 300 }, { 450, 280 }, { 140, 280 }, { 140, 615 }, { 130, 615 } },
          { { 140, 615 }, { 130, 615 } } },
        { "flowing into the anchor: the path reversed, the arrow into the anchor",
          { { true, { 100, 100, 80, 40 }, &a } },
          true,
          0,
          { { 140, 140 }, { 140, 220 }, { 450, 220 }, { 450, 300 } },
          { { 450, 220 }, { 450, 300 } } },
        { "a proxy flowing into the anchor",
          { { false, { 50, 600, 80, 30 }, &proxy } },
          true,
          0,
          { { 130, 615 }, { 140, 615 }, { 140, 290 }, { 450, 290 }, { 450, 300 } },
          { { 450, 290 }, { 450, 300 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto cables = CableView::route (anchor, c.entries, c.into_anchor);
        ASSERT_EQ (cables.size(), c.entries.size());
        const auto& cable = cables[c.index];
        EXPECT_EQ (text_of (cable.path), text_of (c.path));
        EXPECT_EQ (text_of (cable.arrow), text_of (c.arrow));
    }
}

TEST (CableRouting, WithoutAnAnchorCablesStartAtTheOrigin)
{
    juce::Component a;
    // An empty rectangle puts the anchor's edges and centre line all at 0. The target starts at y
    // = 100, below that, so the cable goes down to the middle of its top edge: x = 100 + 80 / 2 =
    // 140.
    const auto cables = CableView::route ({}, { { true, { 100, 100, 80, 40 }, &a } }, false);
    ASSERT_EQ (cables.size(), 1u);
    EXPECT_EQ (cables[0].path.front(), juce::Point<float> (0, 0));
    EXPECT_EQ (cables[0].path.back(), juce::Point<float> (140, 100));
}

// ------------------------------------------------------------------------------------------------
// Targets, proxies and the view's life

/** A master area with a tab row and a tabbed page area; one of the pages is hidden. */
struct CableScene : test::EditorFixture
{
    // The nesting decides what the tests see: hidden[i] sits in page, page in tabs, tabs in
    // master. The three are visible themselves, but page is not, so they do not show; shown sits
    // directly in tabs and does.
    CableScene()
    {
        master.setName ("ogl_master");
        master.setBounds (0, 0, 1000, 800);
        master.setVisible (true);
        editor->kit->add_component ("ogl_master", &master, false);

        tabs.setName ("mod_tab");
        tabs.setBounds (100, 400, 600, 300);
        master.addAndMakeVisible (tabs);

        page.setName ("lfo_page");
        page.setBounds (10, 20, 500, 200);
        tabs.addChildComponent (page); // hidden page

        for (int i = 0; i < 3; ++i)
        {
            hidden[i].setBounds (10 + 60 * i, 10, 50, 20);
            hidden[i].setTitle ("hidden " + juce::String (i));
            hidden[i].setDescription ("slider");
            page.addAndMakeVisible (hidden[i]);
        }

        shown.setBounds (5, 6, 50, 20);
        tabs.addAndMakeVisible (shown);

        button.setBounds (700, 40, 80, 30);
        master.addAndMakeVisible (button);
        anchor.setBounds (400, 300, 100, 40);
        master.addAndMakeVisible (anchor);
    }

    ~CableScene() override { view.reset(); }

    static void fill_colours()
    {
        const juce::String text ("trans_dark = 0xff101010\n"
                                 "cable_view_source = 0xffff0000\n"
                                 "cable_view_target = 0xff00ff00\n"
                                 "cable_view_line = 0xff0000ff\n"
                                 "cable_view_count = 0xffffff00\n");
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);
    }

    // These repeat the values in fill_colours(); the pixel probes need both to agree.
    static constexpr juce::uint32 dim_argb = 0xff101010, anchor_argb = 0xffff0000, target_argb = 0xff00ff00,
                                  line_argb = 0xff0000ff;

    std::unique_ptr<CableView> make_view()
    {
        auto v = std::make_unique<CableView> (editor.get());
        v->anchor = &anchor;
        return v;
    }

    test::LogCapture log;
    // master comes first, so its children are destroyed before it; a juce::Component takes itself
    // out of its parent when it goes. The view, which points at several of these, is declared last
    // and goes before them.
    juce::Component master, tabs, page, button, anchor, shown;
    juce::Component hidden[3];
    std::unique_ptr<CableView> view;
};

TEST_F (CableScene, VisibleTargetsAreDirectAndHiddenOnesShareTheirProxysBadge)
{
    view = make_view();
    view->targets = { &shown, &hidden[0], &hidden[1], &hidden[2] };
    view->proxies["lfo_page_on_mod_tab"] = &button;

    // Offsets add up through the parents: tabs at (100, 400) plus shown at (5, 6) gives (105,
    // 406), with the size unchanged.
    EXPECT_EQ (CableView::get_bounds_in_ogl_master (&shown), juce::Rectangle<int> (105, 406, 50, 20));

    const auto entries = view->resolve_targets();
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_TRUE (entries[0].direct);
    EXPECT_EQ (entries[0].end, &shown);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_FALSE (entries[i].direct) << i;
        EXPECT_EQ (entries[i].end, &button) << i;
        EXPECT_EQ (entries[i].rect, RectF (700, 40, 80, 30)) << i;
    }
    EXPECT_EQ (CableView::count_ending_at (entries, &button), 3) << "the badge";
    EXPECT_EQ (CableView::count_ending_at (entries, &shown), 1);

    // A proxy that is itself hidden is treated as a direct end.
    button.setVisible (false);
    EXPECT_TRUE (view->resolve_targets()[1].direct);
}

TEST_F (CableScene, TheProxyKeyNamesThePageOnItsTabOrTheTabAlone)
{
    EXPECT_EQ (CableView::proxy_key (&hidden[0]), "lfo_page_on_mod_tab");
    // With the page hidden and its tab showing, the key names both. Once the tab itself is hidden,
    // the page no longer matters and the tab's name alone is the key.
    tabs.setVisible (false);
    EXPECT_EQ (CableView::proxy_key (&hidden[0]), "mod_tab");
    EXPECT_EQ (CableView::proxy_key (&shown), "mod_tab") << "no page: the tab";
    EXPECT_EQ (CableView::proxy_key (&button), "");
}

TEST_F (CableScene, ATargetWithoutAProxyIsLoggedOncePerViewAndTheOthersAreDrawn)
{
    const juce::String line ("CableView - no visible parent of modulation destination found: hidden 1/slider");

    // A fresh view each time round shows that the memory of what was logged belongs to the view:
    // the count goes from 1 to 2 over two views, although each paints five frames.
    for (int showing = 0; showing < 2; ++showing)
    {
        view = make_view();
        view->targets = { &shown, &hidden[1] };
        view->setBounds (master.getLocalBounds());

        juce::Image image (juce::Image::ARGB, 1000, 800, true);
        for (int frame = 0; frame < 5; ++frame)
        {
            juce::Graphics g (image);
            view->paint (g);
        }
        EXPECT_EQ (view->resolve_targets().size(), 1u);
        EXPECT_EQ (log.count_containing (line), showing + 1);
    }
}

TEST_F (CableScene, APressClosesTheViewAndABuildRestoresIt)
{
    view = make_view();
    EXPECT_FALSE (view->is_attached());
    view->show();
    EXPECT_TRUE (view->is_attached());
    EXPECT_EQ (master.getIndexOfChildComponent (view.get()), master.getNumChildComponents() - 1) << "on top";

    // A build takes the view off, and its end brings back only a view that was up when the build
    // began.
    view->kit._on_build_begin.emit();
    EXPECT_FALSE (view->is_attached());
    view->kit._on_build_end.emit();
    EXPECT_TRUE (view->is_attached()) << "it was shown before the build";

    const auto now = juce::Time::getCurrentTime();
    view->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(),
                       { 5.0f, 5.0f },
                       {},
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       view.get(),
                       view.get(),
                       now,
                       { 5.0f, 5.0f },
                       now,
                       1,
                       false });
    EXPECT_FALSE (view->is_attached());

    view->kit._on_build_begin.emit();
    view->kit._on_build_end.emit();
    EXPECT_FALSE (view->is_attached()) << "closed before the build, closed after";
}

// The dots move on a timer of their own, many times a second: it runs while the view is shown
// and stops when it closes, however it closes, so a closed view wakes nothing.
TEST_F (CableScene, TheDotsMoveOnlyWhileTheViewIsShown)
{
    view = make_view();
    // Says whether the tick counter changed while messages were pumped for the given time. Timer
    // callbacks arrive through the message loop, so without pumping a running timer would look
    // stopped too.
    const auto moves_within = [this] (int milliseconds) {
        const int before = view->tick;
        test::pump_messages (milliseconds);
        return view->tick != before;
    };
    EXPECT_FALSE (moves_within (100)) << "made, not yet shown";

    view->show();
    // start is captured when the lambda is built, so this asks for at least three new ticks after
    // show(). The 5 s limit leaves room for a slow machine.
    ASSERT_TRUE (test::pump_until ([&, start = view->tick] { return view->tick > start + 2; }, 5000)) << "shown, still";

    view->close();
    EXPECT_FALSE (moves_within (100)) << "closed";

    view->show();
    ASSERT_TRUE (test::pump_until ([&, start = view->tick] { return view->tick > start + 2; }, 5000)) << "shown again, still";
    const auto now = juce::Time::getCurrentTime();
    view->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(),
                       { 5.0f, 5.0f },
                       {},
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       0.0f,
                       view.get(),
                       view.get(),
                       now,
                       { 5.0f, 5.0f },
                       now,
                       1,
                       false });
    ASSERT_FALSE (view->is_attached());
    EXPECT_FALSE (moves_within (100)) << "closed by a press";

    view->kit._on_build_begin.emit();
    view->kit._on_build_end.emit();
    EXPECT_FALSE (moves_within (100)) << "closed before a build, closed after";
}

TEST_F (CableScene, TheViewCoversTheMasterBetweenItsTopAndBottomMargins)
{
    view = make_view();
    // The margins are fractions of the master's height: 0.1 * 800 = 80 px above and 0.25 * 800 =
    // 200 px below leave 800 - 80 - 200 = 520.
    view->top = 0.1f;
    view->bottom = 0.25f;
    view->resized();
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 80, 1000, 520));

    view->top = 0.9f; // margins that meet leave nothing
    view->resized();
    // 720 + 200 is more than 800; the height is held at 0 instead of becoming -120.
    EXPECT_EQ (view->getHeight(), 0);
}

TEST_F (CableScene, APaintDrawsTheAnchorTheTargetsAndTheCables)
{
    fill_colours();
    view = make_view();
    // The two hidden targets go to the button, which lies above the anchor, so the cable below the
    // anchor belongs to shown alone.
    view->targets = { &shown, &hidden[0], &hidden[1] };
    view->proxies["lfo_page_on_mod_tab"] = &button;
    view->setBounds (master.getLocalBounds());

    juce::Image image (juce::Image::ARGB, 1000, 800, true);
    {
        juce::Graphics g (image);
        view->paint (g);
    }
    test::keep_artefact (image, "cable_view");

    const auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    EXPECT_EQ (at (400, 320), anchor_argb) << "the anchor's left edge";
    EXPECT_EQ (at (105, 416), target_argb) << "the visible target's left edge";
    // shown begins at y = 406, so its lane is at (340 + 406) / 2 = 373 and the cable's first run
    // covers y = 340..373 at x = 450. The probe at 370 is just above the bend.
    EXPECT_EQ (at (450, 370), line_argb) << "the cable down from the anchor";
    EXPECT_EQ (at (20, 20), dim_argb);

    // Without an anchor there is no anchor frame.
    view->anchor = nullptr;
    // A second, empty image is needed, as the first still holds the anchor's frame.
    juce::Image bare (juce::Image::ARGB, 1000, 800, true);
    {
        juce::Graphics g (bare);
        view->paint (g);
    }
    EXPECT_NE (bare.getPixelAt (400, 320).getARGB(), anchor_argb);
}

} // namespace
} // namespace tessaron
