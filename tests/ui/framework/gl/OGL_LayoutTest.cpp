/*
 * Tests OGL_Layout in software mode: painting, registration of GL children, viewport arithmetic,
 * margins, the foreground timer and lookup by id. Each test gets a fresh editor and layout from
 * the SoftwareLayout fixture, which first fills the shared colour registry with known values. No
 * test waits for a window or a GL thread: paint, compute_viewport and timerCallback are called
 * directly and their results compared at once.
 */
#include "ui/framework/gl/GLChildren.h"

#include "ui/framework/gl/SettingsProcessor.h"
#include "ui/framework/gl/GLTestSupport.h"

#include "support/MessageLoop.h"
#include "ui/framework/kit/ColourRegistry.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::ChildRecord;
using test::FillChild;
using test::pump_messages;
using test::pump_until;

// Has to equal the panel_back_clr value in use_panel_colour(), because the paint test compares
// pixels with it.
constexpr juce::uint32 panel_back = 0xff123456u;

void use_panel_colour()
{
    // The registry is static and outlives a single test, so entries and the contrast mode left by
    // an earlier one are reset before the three colours are read.
    ColourRegistry::clear();
    ColourRegistry::set_high_contrast (false);
    const juce::String text ("panel_back_clr = 0xff123456\nshade4 = 0xff404040\ninvisible = 0x00000000\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
}

/** An editor base whose layout starts in software (as with the setting DISABLE_OPEN_GL on). */
struct SoftwareLayout : ::testing::Test
{
    SoftwareLayout()
    {
        // The colours go in before the layout is built, so it cannot pick up values left by
        // another test.
        use_panel_colour();
        layout = std::make_unique<OGL_Layout> (editor.get(), LayoutMargins {});
        layout->setBounds (0, 0, 40, 30);
    }

    juce::Image paint_once()
    {
        // The image starts out transparent and has the size of the layout, so a pixel that paint()
        // leaves out reads as 0 and cannot be taken for the background.
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        layout->paint (g);
        return image;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // layout goes before the editor it was given, the editor before its processor, and the log
    // capture last.
    test::GLLogCapture log;
    test::SettingsProcessor processor { true }; // DISABLE_OPEN_GL on
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    std::unique_ptr<OGL_Layout> layout;
};

TEST_F (SoftwareLayout, EveryPaintFromTheFirstDrawsTheBackgroundOrThePainter)
{
    EXPECT_FALSE (layout->has_painted());
    EXPECT_EQ (paint_once().getPixelAt (20, 15).getARGB(), panel_back) << "the first frame shows the background";
    EXPECT_TRUE (layout->has_painted());
    EXPECT_EQ (paint_once().getPixelAt (20, 15).getARGB(), panel_back);

    int painter_calls = 0;
    layout->background_painter = [&] (juce::Graphics& g, OGL_Layout& l) {
        ++painter_calls;
        EXPECT_EQ (&l, layout.get());
        g.fillAll (juce::Colours::blue);
    };
    EXPECT_EQ (paint_once().getPixelAt (20, 15).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_EQ (painter_calls, 1);
    EXPECT_FALSE (layout->is_gl_active());
}

TEST_F (SoftwareLayout, AChildReAddedUnderTheSameLayoutRegistersOnce)
{
    auto record = std::make_shared<ChildRecord>();
    FillChild child (editor.get(), record);

    layout->addAndMakeVisible (child);
    // Removing and adding again under the same layout must not count as a new registration, so
    // state_changes stays at 1 and the child keeps its layout pointer.
    layout->removeChildComponent (&child);
    layout->addAndMakeVisible (child);

    EXPECT_TRUE (layout->has_child (&child));
    EXPECT_EQ (record->state_changes.load(), 1);
    EXPECT_EQ (child.layout, layout.get());
}

TEST_F (SoftwareLayout, AChildUnderNestedLayoutsRegistersWithTheInnerOne)
{
    OGL_Layout inner (editor.get(), LayoutMargins {});
    juce::Component between;
    auto record = std::make_shared<ChildRecord>();
    FillChild child (editor.get(), record);

    layout->addAndMakeVisible (inner);
    inner.addAndMakeVisible (between);
    // The child is added last, when the chain above it is complete. Its parent is a plain
    // component, so the search has to go on upwards and stop at the first layout it meets, the
    // inner one.
    between.addAndMakeVisible (child);

    EXPECT_TRUE (inner.has_child (&child));
    EXPECT_FALSE (layout->has_child (&child));
    EXPECT_EQ (child.layout, &inner);
    EXPECT_EQ (record->state_changes.load(), 1);
}

TEST_F (SoftwareLayout, ViewportsAreTruncatedPhysicalPixelsFromTheBottomLeft)
{
    struct Case
    {
        float scale;
        int x, y, w, h, layout_w, layout_h;
    };

    // With scale 1 the bottom edge gives y = 400 - 20 - 50 = 330. With scale 1.5 that becomes 495,
    // and the width 101 * 1.5 = 151.5 is cut to 151, not rounded to 152.
    const Case cases[] = {
        { 1.0f, 10, 330, 101, 50, 300, 400 },
        { 1.5f, 15, 495, 151, 75, 450, 600 },
        { 2.0f, 20, 660, 202, 100, 600, 800 },
    };

    layout->setBounds (0, 0, 300, 400);
    juce::Component holder;
    layout->addAndMakeVisible (holder);
    holder.setBounds (4, 8, 200, 200);
    auto record = std::make_shared<ChildRecord>();
    FillChild child (editor.get(), record);
    holder.addAndMakeVisible (child);
    child.setBounds (6, 12, 101, 50); // (10, 20) in the layout

    for (const auto& c : cases)
    {
        layout->dpi.scale = c.scale;
        child.compute_viewport (child);

        EXPECT_TRUE (child.viewport_valid);
        EXPECT_EQ (child.viewport_x, c.x) << c.scale;
        EXPECT_EQ (child.viewport_y, c.y) << c.scale;
        EXPECT_EQ (child.viewport_w, c.w) << c.scale;
        EXPECT_EQ (child.viewport_h, c.h) << c.scale;
        EXPECT_EQ (child.layout_w, c.layout_w) << c.scale;
        EXPECT_EQ (child.layout_h, c.layout_h) << c.scale;
    }
}

TEST_F (SoftwareLayout, EveryChildGetsTheWholeAreaMinusItsInsets)
{
    LayoutMargins inset;
    inset.L = 0.1f;
    inset.T = 0.25f;
    inset.A = 0.05f;
    auto record = std::make_shared<ChildRecord>();
    FillChild gl_child (editor.get(), record);
    gl_child.margins = inset;
    juce::Component plain;

    layout->addAndMakeVisible (gl_child);
    layout->addAndMakeVisible (plain);
    // Resizing after both children were added lays them out again. The expected size of the GL
    // child is 200 - 30 - 10 = 160 by 100 - 30 - 5 = 65, while the plain one keeps the full area.
    layout->setBounds (0, 0, 200, 100);

    EXPECT_EQ (layout->content_bounds, juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    // Left 0.15 and right 0.05 of 200, top 0.3 and bottom 0.05 of 100.
    EXPECT_EQ (gl_child.getBounds(), juce::Rectangle<int> (30, 30, 160, 65));
}

TEST_F (SoftwareLayout, TheTimerRepaintsOnlyOnReturningToTheFront)
{
    bool front = false;
    layout->is_foreground = [&] { return front; };

    juce::Array<int> repainting_ticks;
    // The callback is called by hand, so no real time passes. While the editor stays in the
    // background, none of the 43 ticks may repaint.
    for (int tick = 0; tick < 43; ++tick)
    {
        const auto before = layout->timer_repaints;
        layout->timerCallback();
        if (layout->timer_repaints != before)
            repainting_ticks.add (tick);
    }
    EXPECT_TRUE (repainting_ticks.isEmpty()) << "first at tick " << repainting_ticks[0];

    // Only the change from back to front repaints: of the two ticks below, the first adds one and
    // the second adds nothing.
    const auto before = layout->timer_repaints;
    front = true;
    layout->timerCallback(); // back in front
    layout->timerCallback(); // still in front
    EXPECT_EQ (layout->timer_repaints, before + 1);
}

TEST_F (SoftwareLayout, TheEditorFindsItsMasterLayoutOrReportsTheMiss)
{
    EXPECT_EQ (get_ogl_layout (*editor, "ogl_master"), nullptr);
    EXPECT_FALSE (is_opengl_active (*editor));
    // Each of the two calls above looks for the layout and logs its own miss, which makes two
    // lines.
    EXPECT_EQ (log.count ("uikit ogl_master failed"), 2);

    layout->id = "ogl_master";
    editor->addAndMakeVisible (*layout);
    EXPECT_EQ (get_ogl_layout (*editor, "ogl_master"), layout.get());
    EXPECT_EQ (editor->get_ogl_layout ("ogl_master"), layout.get());
    EXPECT_FALSE (is_opengl_active (*editor)); // OpenGL is off

    EXPECT_EQ (get_ogl_layout (*editor, "plugin_ui"), nullptr); // the editor itself is no master layout
    EXPECT_EQ (layout->Logging::instance, 7);                   // the processor's instance number
}

} // namespace
} // namespace tessaron
