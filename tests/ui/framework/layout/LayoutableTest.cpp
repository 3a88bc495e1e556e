/*
 * Checks what Layoutable components share: greying out, moving between parents, parameters looked
 * up by name, accessibility texts, colour reloads and relayout. Most tests put a plain Box, alone
 * or inside V_Layouts, on the fixture's editor and read the result back through the component
 * itself. The editor carries shared state: its high_contrast flag changes the alpha of greyed
 * components, and its reload signal reaches the living ones. Several tests depend on the order of
 * their calls, because a repeated call or a later move is meant to have less effect than the
 * first.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/Layouts.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;
using LayoutableBase = test::EditorFixture;

// The framework keeps a component's alpha as one byte and returns it as a fraction. Scaling and
// rounding gives that byte back, so the tests can compare whole numbers.
juce::uint8 stored_alpha (const juce::Component& c)
{
    return static_cast<juce::uint8> (juce::roundToInt (c.getAlpha() * 255.0f));
}

TEST_F (LayoutableBase, GreyingOutTwiceChangesNothingTheSecondTime)
{
    Box box (editor.get());

    box.set_greyed_out (true);
    EXPECT_EQ (box.getComponentEffect(), box.desaturate.get());
    EXPECT_EQ (stored_alpha (box), 204) << "0.8 of 255";

    // A second call with the same state must neither re-read the alpha nor touch the effect.
    box.gray_out_alpha = 0.2f;
    // Both changes would show if the second call did any work: the alpha would drop to 51, 0.2 of
    // 255, and the effect would be set again.
    box.setComponentEffect (nullptr);
    box.set_greyed_out (true);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_EQ (stored_alpha (box), 204);

    box.set_greyed_out (false);
    EXPECT_EQ (box.getComponentEffect(), nullptr);
    EXPECT_EQ (box.getAlpha(), 1.0f);
}

TEST_F (LayoutableBase, HighContrastGreysOutAtNineTenthsWhateverTheOwnAlpha)
{
    editor->high_contrast = true;
    Box box (editor.get());
    // Far from 0.9 on purpose: if the component's own value were used, the stored alpha would be
    // near 26.
    box.gray_out_alpha = 0.1f;
    box.set_greyed_out (true);
    // 0.9f is a little below 0.9: 229.49... rounds to 229.
    EXPECT_EQ (stored_alpha (box), 229) << "0.9 of 255, rounded";
}

TEST_F (LayoutableBase, RecursiveAlphaGivesEveryLayoutableChildItsOwnState)
{
    V_Layout outer (editor.get(), {});
    Box greyed (editor.get()), plain (editor.get());
    outer.add_child (&greyed, true);
    outer.add_child (&plain, true);
    greyed.gray_out_alpha = 0.5f;
    greyed.set_greyed_out (true);

    // Changing the flag does not touch components that are already greyed out; the new alpha
    // arrives with apply_alpha, which passes it down to the children only when called with true.
    editor->high_contrast = true;
    outer.apply_alpha (true);
    EXPECT_EQ (stored_alpha (greyed), 229);
    EXPECT_EQ (plain.getAlpha(), 1.0f);
    EXPECT_EQ (outer.getAlpha(), 1.0f);

    editor->high_contrast = false;
    outer.apply_alpha (false);
    EXPECT_EQ (stored_alpha (greyed), 229) << "not recursive: the child keeps its alpha";
    outer.apply_alpha (true);
    // Back to its own 0.5: half of 255 is 127.5, stored as 128.
    EXPECT_EQ (stored_alpha (greyed), 128);
}

TEST_F (LayoutableBase, AGreyedOutPartInsideAGreyedOutOneFadesOnlyOnce)
{
    // The framework multiplies nested alphas: faded twice, greyed text would sink into its ground.
    V_Layout outer (editor.get(), {});
    Box inner (editor.get());
    outer.add_child (&inner, true);

    // Both orders must end in the same state. Each round ends with nothing greyed out, so the
    // second starts from where the first did.
    for (const bool inner_first : { true, false })
    {
        SCOPED_TRACE (inner_first ? "inner greyed first" : "outer greyed first");
        // The comma keeps both calls under the one branch.
        if (inner_first)
            inner.set_greyed_out (true), outer.set_greyed_out (true);
        else
            outer.set_greyed_out (true), inner.set_greyed_out (true);
        // Only the outermost greyed-out component carries the fade. The tolerance covers the
        // rounding of the alpha to steps of 1/255.
        EXPECT_NEAR (outer.getAlpha(), outer.gray_out_alpha, 0.01f);
        EXPECT_EQ (inner.getAlpha(), 1.0f);

        // Releasing the outer one has to hand the fade back to the inner one, which is still
        // greyed out and has been at full alpha until now.
        outer.set_greyed_out (false);
        EXPECT_EQ (outer.getAlpha(), 1.0f);
        EXPECT_NEAR (inner.getAlpha(), inner.gray_out_alpha, 0.01f) << "alone, it fades itself";
        inner.set_greyed_out (false);
        EXPECT_EQ (inner.getAlpha(), 1.0f);
    }
}

TEST_F (LayoutableBase, GreyedOutAncestorIsFoundOnlyThroughLayoutables)
{
    V_Layout top (editor.get(), {});
    // A bare component between two Layoutables breaks the chain that the search climbs.
    juce::Component plain_middle;
    Box inner (editor.get());
    V_Layout direct (editor.get(), {});
    Box child (editor.get());

    top.addAndMakeVisible (plain_middle);
    plain_middle.addAndMakeVisible (inner);
    top.add_child (&direct, true);
    direct.add_child (&child, true);

    top.set_greyed_out (true);
    EXPECT_FALSE (inner.find_greyed_out_ancestor()) << "the walk ends at a parent that is not a Layoutable";
    EXPECT_TRUE (child.find_greyed_out_ancestor()) << "through a Layoutable parent to the grandparent";
    // top has no parent here, so the search also counts the component it starts from.
    EXPECT_TRUE (top.find_greyed_out_ancestor());
    EXPECT_FALSE (Box (editor.get()).find_greyed_out_ancestor());
}

TEST_F (LayoutableBase, DesaturateEffectGreysOpaqueAndPremultipliedPixelsInPlace)
{
    juce::Image image (juce::Image::ARGB, 3, 1, true);
    {
        // The inner scope ends the write access before the effect works on the same image.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        auto set = [&data] (int x, juce::uint8 a, juce::uint8 r, juce::uint8 g, juce::uint8 b) {
            // An ARGB image holds premultiplied pixels. Writing them raw sets exactly the stored
            // values, with no conversion from a colour.
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, 0));
            p->setARGB (a, r, g, b);
        };
        set (0, 255, 10, 20, 61); // opaque: (10 + 20 + 61) / 3 = 30
        set (1, 128, 100, 50, 0); // premultiplied: level 255 * 150 / 384 = 99, (128 * 99 + 127) >> 8 = 49
        // By the formula above the divisor is three times the alpha, which is 0 for this pixel.
        set (2, 0, 0, 0, 0);
    }

    juce::Image target (juce::Image::ARGB, 3, 1, true);
    juce::Graphics g (target);
    // The effect turns the source image grey in place and also draws it into target, so both
    // images are checked below.
    DesaturateEffect().applyEffect (image, g, 1.0f, 0.5f);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Reads the stored pixel. Image::getPixelAt would undo the premultiplication and give a
    // different level for pixel 1.
    auto pixel = [&data] (int x) { return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, 0)); };

    EXPECT_EQ (pixel (0).getRed(), 30);
    EXPECT_EQ (pixel (0).getGreen(), 30);
    EXPECT_EQ (pixel (0).getBlue(), 30);
    EXPECT_EQ (pixel (0).getAlpha(), 255);
    EXPECT_EQ (pixel (1).getRed(), 49);
    EXPECT_EQ (pixel (1).getBlue(), 49);
    EXPECT_EQ (pixel (1).getAlpha(), 128);

    // Drawn at the given alpha.
    EXPECT_NEAR (target.getPixelAt (0, 0).getAlpha(), 128, 1);
}

TEST_F (LayoutableBase, OnlyTheFirstMoveShowsAComponent)
{
    V_Layout first (editor.get(), {}), second (editor.get(), {});
    first.id = "first";
    second.id = "second";
    Box box (editor.get());
    ASSERT_FALSE (box.isVisible());

    first.add_child (&box, true);
    EXPECT_TRUE (box.isVisible()) << "a new component is shown";
    EXPECT_EQ (box.getParentComponent(), &first);
    EXPECT_EQ (box.parent_id, "first");

    // Hidden by hand after the first add, so a second add that showed its child would be noticed.
    box.setVisible (false);
    second.add_child (&box, true);
    EXPECT_FALSE (box.isVisible()) << "a hidden component stays hidden when it moves";
    EXPECT_EQ (box.getParentComponent(), &second);
    EXPECT_EQ (first.getNumChildComponents(), 0);
    EXPECT_EQ (box.parent_id, "second");

    // Without attach the child is still taken out of its old parent, and parent_id names the new
    // layout although the framework knows no parent.
    first.add_child (&box, false);
    EXPECT_EQ (box.getParentComponent(), nullptr) << "without attach the child is left without a parent";
    EXPECT_EQ (box.parent_id, "first");
}

TEST_F (LayoutableBase, RegistersItsNamedParametersOnTheMembers)
{
    Box box (editor.get());
    const char* floats[] = { "W",
                             "H",
                             "L",
                             "R",
                             "T",
                             "B",
                             "V",
                             "S",
                             "A",
                             "X",
                             "Y",
                             "frac_of_plugin_w",
                             "frac_of_plugin_h",
                             "header_h",
                             "header_alpha",
                             "frame_thick",
                             "gray_out_alpha",
                             "round_corners",
                             "with_header",
                             "sharp_left",
                             "sharp_right" };
    const char* strings[] = { "tooltip",     "frame_type", "frame_clr", "frame_clr2", "frame_back_clr",
                              "frame_lines", "desc",       "help",      "title",      "focus_group" };

    // Equal counts, together with the lookups below, prove that the maps hold exactly these names:
    // one added or removed in Layoutable must change here too.
    EXPECT_EQ (box.float_params.size(), (int) std::size (floats));
    EXPECT_EQ (box.string_params.size(), (int) std::size (strings));

    for (auto* name : floats)
        EXPECT_TRUE (box.float_params.contains (name)) << name;

    for (auto* name : strings)
        EXPECT_TRUE (box.string_params.contains (name)) << name;

    *box.float_params["S"] = 0.25f;
    *box.float_params["frame_thick"] = 3.0f;
    // The maps hold pointers to the members, so a write through a name lands in the field itself,
    // even in one nested in margins.
    EXPECT_EQ (box.margins.S, 0.25f);
    EXPECT_EQ (box.frame_thick, 3.0f);
    EXPECT_EQ (*box.string_params["frame_lines"], "TBLR");
    EXPECT_EQ (box.getName(), "layoutable");

    // An unknown name is reported by the return value.
    EXPECT_FALSE (box.set_named_string ("no_such_name", "x"));
}

TEST_F (LayoutableBase, AccessibilityTextsFallBackToTheTooltip)
{
    Box box (editor.get());
    box.set_tooltip ("tip");
    EXPECT_EQ (box.getDescription(), "tip");
    EXPECT_EQ (box.getHelpText(), "tip");
    // Without a title the component takes no keyboard focus; set_title below turns it on.
    EXPECT_FALSE (box.getWantsKeyboardFocus());

    box.desc = "description";
    box.set_title ("Cutoff");
    EXPECT_EQ (box.getTitle(), "Cutoff");
    EXPECT_TRUE (box.getWantsKeyboardFocus());
    EXPECT_EQ (box.getDescription(), "description");
    // desc replaces the tooltip only as the description; the help text still falls back to it.
    EXPECT_EQ (box.getHelpText(), "tip");

    box.set_title ("Other");
    EXPECT_EQ (box.getTitle(), "Cutoff") << "the title is taken only while the component has none";

    // Setting the field alone is not enough: update_accessibility applies it. The group name then
    // replaces even a title that set_title would have left alone.
    box.focus_group = "Filter";
    box.update_accessibility();
    EXPECT_TRUE (box.isFocusContainer());
    EXPECT_FALSE (box.isKeyboardFocusContainer());
    EXPECT_EQ (box.getTitle(), "Filter");
}

TEST_F (LayoutableBase, ColourReloadsReachEveryLayoutableUntilItDies)
{
    struct Listening : Box
    {
        using Box::Box;
        void on_colours_changed() override { ++reloads; }
        int reloads = 0;
    };

    // Held by pointer so that the test can choose the moment of destruction.
    auto box = std::make_unique<Listening> (editor.get());
    int dtor_calls = 0;
    Receiver watcher;
    box->_on_dtor.connect (&watcher, [&dtor_calls] { ++dtor_calls; });

    editor->_on_colours_reloaded.emit();
    EXPECT_EQ (box->reloads, 1);

    box.reset();
    EXPECT_EQ (dtor_calls, 1);
    editor->_on_colours_reloaded.emit();
    // The counter died with the box, so the signal's own list has to show that the connection is
    // gone.
    EXPECT_TRUE (editor->_on_colours_reloaded.subscriptions.isEmpty());
}

TEST_F (LayoutableBase, VisibleInHierarchyNeedsEveryAncestorVisible)
{
    juce::Component top, middle, leaf;
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);
    // A new component starts out invisible. top has no window either, so the function looks only
    // at the visible flags along the chain.
    top.setVisible (true);

    EXPECT_TRUE (is_visible_in_hierarchy (&leaf));
    middle.setVisible (false);
    EXPECT_FALSE (is_visible_in_hierarchy (&leaf));
    EXPECT_FALSE (is_visible_in_hierarchy (nullptr));
}

TEST_F (LayoutableBase, RelayoutRunsEveryLayoutableDescendant)
{
    V_Layout outer (editor.get(), {});
    V_Layout inner (editor.get(), {});
    Box leaf (editor.get());
    outer.add_child (&inner, true);
    inner.add_child (&leaf, true);

    // Sizes set without the framework's own resize call: only relayout places the leaf.
    outer.setBounds (0, 0, 50, 80);
    inner.setBounds (0, 0, 50, 80);
    // Set last and deliberately wrong: the leaf can reach 50 by 80 only if relayout passes through
    // inner as well.
    leaf.setBounds (0, 0, 1, 1);

    outer.relayout();
    EXPECT_EQ (leaf.getBounds(), juce::Rectangle<int> (0, 0, 50, 80));
}

} // namespace
} // namespace tessaron
