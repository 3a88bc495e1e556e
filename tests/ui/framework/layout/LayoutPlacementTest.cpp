/*
 * Checks the integer pixel bounds that the layouts give their children. The margin and square
 * helpers are tested on their own first, then the linear, layered, fixed-position and arc layouts.
 * A layout test sets weights or fractions on boxes, adds them to a layout, gives it bounds, calls
 * resized() and compares where the boxes ended up. The expected numbers depend on truncation, on
 * the order of the steps and on a limit of 100000 pixels, so a change to any of these in the
 * layout code shows up here.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/ArcLayout.h"
#include "ui/framework/layout/Layouts.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron
{
namespace
{

using test::Box;
using test::EditorFixture;
using Rect = juce::Rectangle<int>;

//==============================================================================
struct MarginCase
{
    const char* what;
    // Margins are fractions of the cell, the horizontal ones of its width and the vertical ones of
    // its height. An A of 0.1 in a cell of 100 by 50 therefore takes 10 pixels left and right but
    // 5 at top and bottom.
    LayoutMargins margins;
    Rect cell;
    Rect expected;
};

// S counts on both left and right, V on both top and bottom, and A on all four sides; L, R, T and
// B add to one side each. In the first case the left inset is (0.05 + 0.1) * 100 = 15 and the
// right one 10, which leaves a width of 75. With V 0.1, T 0.1 and B 0.2 a height of 50 loses 10
// and 15, so 25 remain.
TEST_F (EditorFixture, SetBoundsWithMarginsTakesTruncatedInsetsAndNeverANegativeSize)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The arguments run L, R, S, V, A, T, B, so the sixth number of a case is the top margin and
    // the seventh the bottom one.
    auto m = [] (float L, float R, float S, float V, float A, float T, float B) {
        LayoutMargins r;
        r.L = L;
        r.R = R;
        r.S = S;
        r.V = V;
        r.A = A;
        r.T = T;
        r.B = B;
        return r;
    };

    // Truncation is per side: 0.019 of 100 is 1.9, so each side loses 1 pixel and 98 remain. A
    // left inset beyond the cell still moves the origin, to 150 for 1.5, while the width stops at
    // 0. An infinite V and a T of minus infinity add up to no number, so the top inset is 0, while
    // the bottom inset stays infinite and uses up the height.
    const MarginCase cases[] = {
        { "S and L add on the left", m (0.05f, 0, 0.1f, 0, 0, 0, 0), { 0, 0, 100, 50 }, { 15, 0, 75, 50 } },
        { "cell origin is kept", m (0.05f, 0, 0.1f, 0, 0, 0, 0), { 7, 9, 100, 50 }, { 22, 9, 75, 50 } },
        { "A on all four sides", m (0, 0, 0, 0, 0.1f, 0, 0), { 0, 0, 100, 50 }, { 10, 5, 80, 40 } },
        { "V on top and bottom, T and B add", m (0, 0, 0, 0.1f, 0, 0.1f, 0.2f), { 0, 0, 100, 50 }, { 0, 10, 100, 25 } },
        { "fractions truncate", m (0.019f, 0.019f, 0, 0, 0, 0, 0), { 0, 0, 100, 10 }, { 1, 0, 98, 10 } },
        { "left beyond the cell", m (1.5f, 0, 0, 0, 0, 0, 0), { 0, 0, 100, 50 }, { 150, 0, 0, 50 } },
        { "left and right beyond the cell", m (0.6f, 0.6f, 0, 0, 0, 0.7f, 0.7f), { 0, 0, 100, 50 }, { 60, 35, 0, 0 } },
        // The left inset is taken off (down to 0) before a negative right inset adds back.
        { "left beyond, right negative", m (1.5f, -0.2f, 0, 0, 0, 0, 0), { 0, 0, 100, 50 }, { 150, 0, 20, 50 } },
        // Insets past any screen stop at 100000 pixels; one that is not a number counts as none.
        { "a left margin past any screen", m (1.0e12f, 0, 0, 0, 0, 0, 0), { 0, 0, 100, 50 }, { 100000, 0, 0, 50 } },
        { "a right margin past any screen, negative",
          m (0, -1.0e12f, 0, 0, 0, 0, 0),
          { 0, 0, 100, 50 },
          { 0, 0, 100 + 100000, 50 } },
        { "an infinite top margin", m (0, 0, 0, 0, 0, inf, 0), { 5, 5, 100, 50 }, { 5, 5 + 100000, 100, 0 } },
        { "a top that sums to no number, a bottom that is infinite",
          m (0, 0, 0, inf, 0, -inf, 0),
          { 5, 5, 100, 50 },
          { 5, 5, 100, 0 } },
        { "a margin that is not a number", m (nan, 0, 0, 0, 0, 0, 0.1f), { 0, 0, 100, 50 }, { 0, 0, 100, 45 } },
    };

    for (const auto& c : cases)
    {
        Box box (editor.get(), c.margins);
        set_bounds_with_margins (&box, c.cell);
        EXPECT_EQ (box.getBounds(), c.expected) << c.what;
    }

    juce::Component plain;
    set_bounds_with_margins (&plain, { 3, 4, 50, 60 });
    EXPECT_EQ (plain.getBounds(), Rect (3, 4, 50, 60)) << "a component without a Layoutable takes the cell";
}

// The side of the square is the shorter side of the rectangle, and just the justification along
// the longer side matters: the second case has v = -1 in a wide rectangle and it changes nothing.
TEST (JustifySquareInRect, PlacesTheSquareOnlyForTheExactJustifications)
{
    struct Case
    {
        Rect in;
        float h;
        float v;
        Rect out;
    };

    // For a wide rectangle h = -1, 0 and 1 mean left, centre and right, and 0.5 leaves the
    // rectangle as it was. Centring truncates: in the rectangle 101 high the spare 61 pixels give
    // 30 above the square, so y is 20 + 30 = 50. The tall case with v = 2 puts the square at the
    // bottom, 20 + 101 - 40 = 81.
    const Case cases[] = {
        { { 0, 0, 100, 40 }, 0.0f, 0.0f, { 30, 0, 40, 40 } },    { { 0, 0, 100, 40 }, 1.0f, -1.0f, { 60, 0, 40, 40 } },
        { { 0, 0, 100, 40 }, 0.5f, 0.0f, { 0, 0, 100, 40 } },    { { 0, 0, 100, 40 }, -1.0f, 0.0f, { 0, 0, 40, 40 } },
        { { 10, 20, 40, 101 }, 0.0f, 0.0f, { 10, 50, 40, 40 } }, { { 10, 20, 40, 101 }, 0.0f, 2.0f, { 10, 81, 40, 40 } },
        { { 0, 0, 41, 10 }, 0.0f, 0.0f, { 15, 0, 10, 10 } },
    };

    for (const auto& c : cases)
    {
        // The function changes its argument in place, so it works on a copy and the case stays
        // intact for the message.
        auto r = c.in;
        const auto& returned = justify_square_in_rect (r, c.h, c.v);
        EXPECT_EQ (r, c.out) << c.in.toString() << " " << c.h << " " << c.v;
        // Comparing addresses shows that the result is a reference to the argument and not to
        // another rectangle.
        EXPECT_EQ (&returned, &r);
    }
}

//==============================================================================
/** A child of a linear layout: a weight, or a fraction of the editor's size. */
struct ChildSpec
{
    float weight = 1.0f;
    // A negative fraction means that the child has no fixed size and shares by weight. With a
    // fraction such as 0.04 the size comes from the editor and the weight takes no part.
    float fraction = -1.0f;
};

// One arrangement, written without a direction so that the vertical and the horizontal layout can
// both run it. own_size is the layout's length along its direction; the editor's length, which the
// fractions refer to, is a separate 500.
struct LinearCase
{
    const char* what;
    int own_size;
    std::vector<ChildSpec> children;
    // Sizes and starts need one entry per child, because the check indexes them by the child's
    // number without a range test.
    std::vector<int> sizes;
    std::vector<int> starts;
};

// gtest uses this to show the parameter, which keeps the case's sentence in the output in place of
// raw bytes.
void PrintTo (const LinearCase& c, std::ostream* os)
{
    *os << c.what;
}

class LinearLayoutPlacement : public EditorFixture, public ::testing::WithParamInterface<LinearCase>
{
};

// Runs one case on either linear layout. The flag has to agree with the template argument, since
// it decides which weight, fraction and side are set and read: H and height for V_Layout, W and
// width for H_Layout.
template <typename Layout>
void check_linear (PluginUi* editor, const LinearCase& c, bool vertical)
{
    Layout layout (editor, {});
    // The layout is given plain pointers, so the boxes live on the heap and keep their addresses
    // when the vector grows. Declared after the layout, they are destroyed before it, and a
    // juce::Component leaves its parent as it goes.
    std::vector<std::unique_ptr<Box>> boxes;

    for (const auto& spec : c.children)
    {
        LayoutMargins m;
        // The other direction's weight and fraction must make no difference.
        (vertical ? m.H : m.W) = spec.weight;
        (vertical ? m.W : m.H) = 7.0f;
        boxes.push_back (std::make_unique<Box> (editor, m));
        (vertical ? boxes.back()->frac_of_plugin_h : boxes.back()->frac_of_plugin_w) = spec.fraction;
        (vertical ? boxes.back()->frac_of_plugin_w : boxes.back()->frac_of_plugin_h) = 0.5f;
        layout.add_child (boxes.back().get(), true);
    }

    if (vertical)
        layout.setBounds (0, 0, 40, c.own_size);
    else
        layout.setBounds (0, 0, c.own_size, 40);

    // JUCE calls resized() from setBounds just when the size changes; the explicit call makes the
    // placement run in any case.
    layout.resized();

    // Three equal weights in 100 pixels show how rounding works: the edges fall at 0, 33, 67 and
    // 100, and the sizes are their differences 33, 34 and 33. Rounding each size by itself would
    // lose a pixel.
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const auto b = boxes[i]->getBounds();
        EXPECT_EQ (vertical ? b.getHeight() : b.getWidth(), c.sizes[i]) << c.what << ", child " << i;
        EXPECT_EQ (vertical ? b.getY() : b.getX(), c.starts[i]) << c.what << ", child " << i;
        // Across its direction a child fills the layout, whatever weight and fraction it was given
        // for that side.
        EXPECT_EQ (vertical ? b.getWidth() : b.getHeight(), 40) << c.what << ", child " << i;
    }
}

TEST_P (LinearLayoutPlacement, VerticalLayoutSharesItsHeight)
{
    // The height is the 500 that the cases count on, so a fraction of 0.04 gives 20 pixels. Taking
    // the editor's width by mistake would give 24 and fail.
    editor->setSize (600, 500);
    check_linear<V_Layout> (editor.get(), GetParam(), true);
}

TEST_P (LinearLayoutPlacement, HorizontalLayoutSharesItsWidthTheSameWay)
{
    // The sides are swapped against the vertical test, so the length along the layout is again 500
    // and the same expected numbers hold.
    editor->setSize (500, 600);
    check_linear<H_Layout> (editor.get(), GetParam(), false);
}

// The editor is 500 along the layout's direction.
INSTANTIATE_TEST_SUITE_P (
    Cases, LinearLayoutPlacement,
    ::testing::Values (LinearCase { "weights 1 and 3", 100, { { 1 }, { 3 } }, { 25, 75 }, { 0, 25 } },
                       LinearCase { "three equal weights", 100, { { 1 }, { 1 }, { 1 } }, { 33, 34, 33 }, { 0, 33, 67 } },
                       LinearCase { "fixed child first", 100, { { 1, 0.04f }, { 1 } }, { 20, 80 }, { 0, 20 } },
                       LinearCase { "fixed child last", 100, { { 1 }, { 1, 0.04f } }, { 83, 20 }, { 0, 83 } },
                       LinearCase { "a tiny fraction still gets a pixel", 100, { { 1, 0.0001f }, { 1 } }, { 1, 99 }, { 0, 1 } },
                       LinearCase { "all weights 0", 100, { { 0 }, { 0 } }, { 0, 0 }, { 0, 0 } },
                       LinearCase { "own size 0 with a fixed child", 0, { { 1, 0.04f }, { 1 } }, { 0, 0 }, { 0, 0 } },
                       LinearCase { "no children", 100, {}, {}, {} }));

// Calls the edge function directly with sums that leave the normal range. Infinity divided by
// infinity is no number; 1e30 and -1e30 cancel to a total of 1, which makes the first share
// enormous; and two sizes at the int limit would overflow when added as ints.
TEST (LinearLayoutEdges, SharesNoScreenCouldShowStayWithinTheMarginLimit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int big = std::numeric_limits<int>::max();
    struct Case
    {
        const char* what;
        juce::Array<LinearShare> shares;
    };
    const Case cases[] = {
        { "an infinite weight", { LinearShare { false, 0, inf }, LinearShare { false, 0, 1.0f } } },
        { "a weight cancelled by a negative one",
          { LinearShare { false, 0, 1.0e30f }, LinearShare { false, 0, -1.0e30f }, LinearShare { false, 0, 1.0f } } },
        { "two fixed sizes at the int range", { LinearShare { true, big, 0.0f }, LinearShare { true, big, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto edges = linear_layout_edges (c.shares, 500);
        // There is one edge more than there are shares, because the list includes the start of the
        // first and the end of the last.
        ASSERT_EQ (edges.size(), c.shares.size() + 1) << c.what;
        for (int i = 0; i < edges.size(); ++i)
            EXPECT_LE (std::abs ((long long) edges[i]), 100000LL) << c.what << ", edge " << i;
    }
}

// The parameter map hands out pointers to members. Writing through the name with the underscore
// must change the same field as writing through the name without it.
TEST_F (EditorFixture, LinearLayoutFractionAliasIsTheSameMember)
{
    editor->setSize (500, 600);
    H_Layout layout (editor.get(), {});
    H_Layout aliased (editor.get(), {});
    Box plain (editor.get()), via_alias (editor.get());

    *layout.float_params["frac_of_plugin_w"] = 0.002f;
    *aliased.float_params["_frac_of_plugin_w"] = 0.002f;
    EXPECT_EQ (layout.frac_of_plugin_w, aliased.frac_of_plugin_w);

    // Used as children they get the same width: 500 * 0.002 = 1 pixel.
    H_Layout outer (editor.get(), {});
    // Here the layouts are children themselves, so the fraction written through each name is used
    // for a real placement.
    outer.add_child (&layout, true);
    outer.add_child (&aliased, true);
    outer.setBounds (0, 0, 100, 10);
    outer.resized();
    EXPECT_EQ (layout.getWidth(), 1);
    EXPECT_EQ (aliased.getWidth(), 1);
}

TEST_F (EditorFixture, ChildThatIsNotLayoutableIsSkippedNotPlaced)
{
    // The plain component starts with bounds that no placement here would produce, so a change to
    // them shows that the layout touched it.
    V_Layout layout (editor.get(), {});
    Box box (editor.get());
    juce::Component plain;
    plain.setBounds (1, 2, 3, 4);

    layout.add_child (&plain, true);
    EXPECT_EQ (plain.getParentComponent(), nullptr) << "add_child refuses it";

    layout.add_child (&box, true);
    // JUCE's own call gets past the check in add_child and puts a component without margins among
    // the children, so resized() has to cope with it as well.
    layout.addAndMakeVisible (plain);
    layout.setBounds (0, 0, 50, 100);
    layout.resized();

    EXPECT_EQ (plain.getBounds(), Rect (1, 2, 3, 4));
    EXPECT_EQ (box.getBounds(), Rect (0, 0, 50, 100)) << "it takes no share either";
}

// In contrast to the linear layouts, a plain component is placed too and gets the whole area. The
// margins still count for a box: an A of 0.1 takes 20 pixels from each end of the width 200 and 10
// from the height 100.
TEST_F (EditorFixture, LayeredLayoutStacksEveryChildOnTheWholeArea)
{
    Layered_Layout layout (editor.get(), {});
    LayoutMargins inset;
    inset.A = 0.1f;
    Box a (editor.get(), inset), b (editor.get());
    juce::Component plain;

    layout.add_child (&a, true);
    layout.add_child (&b, true);
    layout.addAndMakeVisible (plain);
    layout.setBounds (0, 0, 200, 100);
    layout.resized();

    EXPECT_EQ (a.getBounds(), Rect (20, 10, 160, 80));
    EXPECT_EQ (b.getBounds(), Rect (0, 0, 200, 100));
    EXPECT_EQ (plain.getBounds(), Rect (0, 0, 200, 100));
}

// X and W are fractions of the layout's width, Y and H of its height. Just the value -1 centres;
// -0.5 is an ordinary position and gives -0.5 * 200 = -100.
TEST_F (EditorFixture, FixedPosLayoutPlacesByFractionsAndCentresOnMinusOne)
{
    struct Case
    {
        float X, Y, W, H;
        Rect expected;
    };

    // Centring uses the size before truncation: 0.333 * 200 = 66.6 and (200 - 66.6) / 2 = 66.7, so
    // x is 66, where the truncated width would give 67. The huge width is centred the same way
    // before the limit applies, so x stops at -100000 and is not (200 - 100000) / 2.
    const Case cases[] = {
        { -1.0f, 0.0f, 0.5f, 1.0f, { 50, 0, 100, 100 } },
        { -1.0f, 0.25f, 0.333f, 0.5f, { 66, 25, 66, 50 } },
        { 0.1f, 0.2f, 0.3f, 0.4f, { 20, 20, 60, 40 } },
        { -0.5f, 0.0f, 0.5f, 0.5f, { -100, 0, 100, 50 } },
        // Fractions no screen could show stop at 100000 pixels; one that is not a number is none.
        { -1.0f, 0.0f, 1.0e12f, 1.0f, { -100000, 0, 100000, 100 } },
        { 1.0e12f,
          std::numeric_limits<float>::quiet_NaN(),
          0.5f,
          std::numeric_limits<float>::infinity(),
          { 100000, 0, 100, 100000 } },
    };

    for (const auto& c : cases)
    {
        FixedPosLayout layout (editor.get(), {});
        LayoutMargins m;
        m.X = c.X;
        m.Y = c.Y;
        m.W = c.W;
        m.H = c.H;
        Box box (editor.get(), m);
        layout.add_child (&box, true);
        layout.setBounds (0, 0, 200, 100);
        layout.resized();
        EXPECT_EQ (box.getBounds(), c.expected) << c.X << " " << c.W;
    }
}

//==============================================================================
struct ArcCase
{
    // A row gives the layout's size, one weight per child and the value of cy; the other arc
    // attributes keep their defaults. The expected cells are indexed by child and need as many
    // entries as there are weights.
    const char* what;
    int w, h;
    std::vector<float> weights;
    float cy;
    std::vector<Rect> cells;
};

void PrintTo (const ArcCase& c, std::ostream* os)
{
    *os << c.what;
}

// Brings the editor that the arc and its boxes need into the parameterised test.
class ArcPlacement : public EditorFixture, public ::testing::WithParamInterface<ArcCase>
{
};

// Shares of the width follow the weights, and each child sits at the middle of its part of the
// arc. With three equal weights in 300 pixels the arc from -72 to +72 degrees splits into parts of
// 48 degrees, so the middles are at -48, 0 and +48. Each share of 100 is scaled by 0.9 to a box 90
// wide, and the height of 100 is scaled likewise.
TEST_P (ArcPlacement, ChildrenSitOnTheArc)
{
    const auto& c = GetParam();
    ArcLayout arc (editor.get());
    arc.cy = c.cy;

    std::vector<std::unique_ptr<Box>> boxes;

    for (auto w : c.weights)
    {
        LayoutMargins m;
        m.W = w;
        boxes.push_back (std::make_unique<Box> (editor.get(), m));
        arc.add_child (boxes.back().get(), true);
    }

    arc.setBounds (0, 0, c.w, c.h);
    arc.resized();

    // For the first of those three, the middle of the box is at x = 150 - 200 * sin 48 = 1.4 and y
    // = 250 - 200 * cos 48 = 116.2. Taking off half of 90 and truncating towards zero gives -43
    // and 71.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ (boxes[i]->getBounds(), c.cells[i]) << c.what << ", child " << i;
}

// With the defaults a 300 x 100 arc has its centre at (150, 250) and a radius of 200.
INSTANTIATE_TEST_SUITE_P (
    Cases, ArcPlacement,
    ::testing::Values (
        ArcCase { "one child", 300, 100, { 1 }, 2.0f, { { 15, 5, 270, 90 } } },
        ArcCase { "three equal children at -48, 0, +48 degrees",
                  300,
                  100,
                  { 1, 1, 1 },
                  2.0f,
                  { { -43, 71, 90, 90 }, { 105, 5, 90, 90 }, { 253, 71, 90, 90 } } },
        // Shares 75, 150, 75; angles -54, 0, +54 degrees.
        ArcCase {
            "weights 1, 2, 1", 300, 100, { 1, 2, 1 }, 2.0f, { { -45, 87, 67, 90 }, { 82, 5, 135, 90 }, { 278, 87, 67, 90 } } },
        ArcCase { "a weight-0 child between two",
                  200,
                  100,
                  { 1, 0, 1 },
                  2.0f,
                  { { -62, 43, 90, 90 }, { 100, 5, 0, 90 }, { 172, 43, 90, 90 } } },
        ArcCase { "cy 0 puts every child on the middle", 200, 100, { 1, 1 }, 0.0f, { { 55, 5, 90, 90 }, { 55, 5, 90, 90 } } },
        // The centre lies 200 above the middle and the radius is -200: the arc bulges downwards
        // and the first child (at phi1) lands on the right.
        ArcCase { "negative cy mirrors the arc",
                  300,
                  100,
                  { 1, 1, 1 },
                  -2.0f,
                  { { 253, -61, 90, 90 }, { 105, 5, 90, 90 }, { -43, -61, 90, 90 } } },
        ArcCase { "odd sizes", 301, 101, { 1 }, 2.0f, { { 15, 5, 270, 90 } } },
        // Nothing to share: zero-width cells at the end of the arc (72 degrees).
        ArcCase { "all weights 0", 300, 100, { 0, 0 }, 2.0f, { { 340, 143, 0, 90 }, { 340, 143, 0, 90 } } },
        ArcCase {
            "trailing weights 0", 300, 100, { 1, 0, 0 }, 2.0f, { { 15, 5, 270, 90 }, { 340, 143, 0, 90 }, { 340, 143, 0, 90 } } },
        ArcCase { "no children", 300, 100, {}, 2.0f, {} }));

// Layout texts set these attributes by name, so the names matter as much as the values. The angles
// are in turns: 0.2 of 360 degrees is the 72 degrees at which the arc ends.
TEST_F (EditorFixture, ArcLayoutRegistersItsAttributesWithTheirDefaults)
{
    ArcLayout arc (editor.get());
    const std::pair<const char*, float> expected[] = { { "cx", 0.0f },   { "cy", 2.0f },  { "phi1", -0.2f },
                                                       { "phi2", 0.2f }, { "rad", 1.0f }, { "scale", 0.9f } };

    for (const auto& [name, value] : expected)
    {
        // The next line follows the pointer stored under the name, so the test has to stop here if
        // the name is not registered.
        ASSERT_TRUE (arc.float_params.contains (name)) << name;
        EXPECT_EQ (*arc.float_params[name], value) << name;
    }

    EXPECT_EQ (*arc.string_params["back_clr"], "invisible");
    EXPECT_EQ (arc.margins.W, 1.0f);
    EXPECT_EQ (arc.margins.H, 1.0f);
}

} // namespace
} // namespace tessaron
