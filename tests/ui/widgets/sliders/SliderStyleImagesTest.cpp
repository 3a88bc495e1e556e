// The image and gradient slider styles ("tavik", "planet", "octopus", "unison"): their geometry,
// their pictures (made here, handed to the styles in place of the embedded resources), the log
// line of a missing picture and the rescaling of the cached copies.

#include "ui/widgets/sliders/SliderStyleTestSupport.h"

#include "params/ModValueOffsets.h"
#include "params/PluginParam.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessaron;
using namespace tessaron::slider_style_test;

namespace
{

// One colour on each pixel, so a scaled or moved copy still shows it away from the edges and a
// probe need not know how the picture was resampled.
juce::Image solid (int w, int h, Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

// Set apart from the probe colours of set_style_colours(), so a pixel of this colour must have
// come from a picture.
const Colour picture_colour (0xff2040ffu);

/** The styles get their pictures from a table of this test's own images. */
class ImageStyles : public ::testing::Test
{
protected:
    // The image source is shared by the styles and not tied to one slider. The lambda holds this
    // fixture by pointer, which the destructor has to undo.
    ImageStyles()
    {
        set_style_colours();
        set_slider_style_image_source ([this] (const juce::String& name) { return asked (name); });
    }
    // Emptied while the fixture is still whole: left in place, the next style to load a picture
    // would call into a dead object.
    ~ImageStyles() override { set_slider_style_image_source ({}); }

    // An unknown name gives a null image, which the styles take as a missing picture. The request
    // is counted before the lookup, so failed loads show too: a missing "p" asked for once leaves
    // loads["p"] at 1.
    juce::Image asked (const juce::String& name)
    {
        ++loads[name];
        const auto it = images.find (name);
        return it == images.end() ? juce::Image() : it->second;
    }

    // The sizes differ from the sliders' on purpose: "tex_p" at 40 x 40 has to be scaled for a 60
    // x 60 slider, and the rescale test counts on that.
    std::map<juce::String, juce::Image> images { { "tex_a", solid (20, 20, picture_colour) },
                                                 { "tex_p", solid (40, 40, picture_colour) } };
    std::map<juce::String, int> loads;
};

/** A source that modulates nothing: a parameter with one is "modulated". */
struct StillSource : ModValueSource
{
    float get_voice_value (int) override { return 0.0f; }
    float get_value() override { return 0.0f; }
    float get_display_value() override { return 0.0f; }
};

// Without modulation the offsets stay unpublished; with it, one source and one null depth entry
// are published as a pair. The source yields 0, so a style can see that modulation exists although
// it shifts nothing.
std::shared_ptr<PluginParam> parameter (bool modulated)
{
    auto p = std::make_shared<PluginParam> (ParamDef {}, std::shared_ptr<FloatValue> {}, 1);
    if (modulated)
        p->offsets.publish (
            std::make_shared<
                ModValueOffsetComputer> (std::vector<std::shared_ptr<ModValueSource>> { std::make_shared<StillSource>() },
                                         std::vector<std::shared_ptr<ModulationDepthParam>> { nullptr }));
    return p;
}

} // namespace

// ---- geometry ----------------------------------------------------------------------------------------

TEST (ImageStyleGeometry, TavikBarCoverAndOpacity)
{
    // The orb strip takes 0.2 of the width, 20 of 100, and the bar gets the remaining 80. A share
    // of 2 would leave a negative width, so the bar's width stops at 0.
    const auto areas = tavik_areas ({ 0.0f, 0.0f, 100.0f, 200.0f }, 0.2f);
    EXPECT_EQ (areas.bar, juce::Rectangle<float> (20.0f, 0.0f, 80.0f, 200.0f));
    EXPECT_EQ (areas.orb, juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 200.0f));
    EXPECT_EQ (tavik_areas ({ 0.0f, 0.0f, 100.0f, 200.0f }, 2.0f).bar.getWidth(), 0.0f);

    const juce::Rectangle<float> bar (20.0f, 0.0f, 80.0f, 200.0f);
    // The cover hides what lies above the value: at 0.25 that is 0.75 of 200, so 150 from the top,
    // and the second rectangle stays empty.
    const auto plain = tavik_cover (bar, 0.25f, false);
    EXPECT_EQ (plain[0], juce::Rectangle<float> (20.0f, 0.0f, 80.0f, 150.0f)) << "everything above the value";
    EXPECT_TRUE (plain[1].isEmpty());
    // Centred, the picture shows between the middle and the value. The value 0.25 sits at y = 150
    // and the middle at 100, so the covers run from 0 to 100 and from 150 to 200. At 0.75 the gap
    // is 50 to 100.
    const auto low = tavik_cover (bar, 0.25f, true);
    EXPECT_EQ (low[0], juce::Rectangle<float> (20.0f, 0.0f, 80.0f, 100.0f));
    EXPECT_EQ (low[1], juce::Rectangle<float> (20.0f, 150.0f, 80.0f, 50.0f)) << "open from the middle to the value";
    const auto high = tavik_cover (bar, 0.75f, true);
    EXPECT_EQ (high[0], juce::Rectangle<float> (20.0f, 0.0f, 80.0f, 50.0f));
    EXPECT_EQ (high[1], juce::Rectangle<float> (20.0f, 100.0f, 80.0f, 100.0f));

    struct Case
    {
        float t;
        bool centred;
        float a0, a1;
        int alpha;
    };
    // The opacity runs from a0 at t = 0 to a1 at t = 1, is held within 0 and 1 and becomes a
    // rounded byte: 0.25 x 255 = 63.75 gives 64. Centred, the distance from the middle counts
    // instead: t = 0.5 gives a0, so 0.6 x 255 = 153, and t = 0 gives a1.
    for (auto c :
         { Case { 0.25f, false, 0.0f, 1.0f, 64 }, Case { 0.0f, false, 0.2f, 1.0f, 51 }, Case { 1.0f, false, 0.0f, 2.0f, 255 },
           Case { 0.0f, false, -1.0f, 1.0f, 0 }, Case { 0.5f, true, 0.6f, 1.0f, 153 }, Case { 0.0f, true, 0.0f, 1.0f, 255 },
           Case { 1.0f, false, 0.0f, -0.5f, 0 } })
        EXPECT_EQ ((int) tavik_alpha (c.t, c.centred, c.a0, c.a1), c.alpha)
            << c.t << " " << c.centred << " " << c.a0 << " " << c.a1;

    EXPECT_TRUE (tavik_transform ({}, 0.5f, 100, 200).isSingularity()) << "scale 0 at the defaults";
    // The scales are 1 at both ends, so at t = 1 the turn and the shift are what acts. The corner
    // lies (-50, -100) from the centre and turns to (100, -50), that is to (150, 50); the shift of
    // 0.5 x 100 then gives (200, 50). Shifting before the turn would end at (150, 100).
    ImageMotion motion;
    motion.sx0 = motion.sx1 = motion.sy0 = motion.sy1 = 1.0f;
    motion.tx1 = 0.5f;
    motion.r1 = 90.0f;
    const auto moved = tavik_transform (motion, 1.0f, 100, 200);
    // Turned a quarter about the centre (50, 100), then moved half the width to the right.
    const auto corner = juce::Point<float> (0.0f, 0.0f).transformedBy (moved);
    EXPECT_NEAR (corner.x, 150.0f + 50.0f, 1e-3f);
    EXPECT_NEAR (corner.y, 50.0f, 1e-3f);
}

TEST (ImageStyleGeometry, PlanetPhasesUnisonSpreadAndFader)
{
    struct Case
    {
        float m;
        bool centred;
        float f;
    };
    // Uncentred, the phase starts at 0.5 and wraps once it passes 1: m = 0.51 gives 1.01 and so
    // 0.01, while m = 0.5 stays at exactly 1. Centred, m is the phase.
    for (auto c : { Case { 0.0f, false, 0.5f }, Case { 1.0f, false, 0.5f }, Case { 0.51f, false, 0.01f },
                    Case { 0.5f, false, 1.0f }, Case { 0.3f, true, 0.3f } })
        EXPECT_NEAR (planet_phase (c.m, 0.5f, c.centred), c.f, 1e-6f) << c.m << " " << c.centred;

    const juce::Rectangle<float> sq (0.0f, 0.0f, 100.0f, 100.0f);
    // The lens is widest at phase 0.5, where it spans the square. Away from it the lens narrows
    // and keeps to one side: 0.25 covers x from 0 to 75, and 0.75 starts at 25.
    const auto whole = planet_lens (sq, 0.5f, 0.5f);
    EXPECT_NEAR (whole.getX(), 0.0f, 1e-4f);
    EXPECT_NEAR (whole.getWidth(), 100.0f, 1e-4f);
    EXPECT_NEAR (whole.getHeight(), 100.0f * std::sqrt (1.0f / 0.7501f), 1e-3f);
    const auto left = planet_lens (sq, 0.25f, 0.5f);
    EXPECT_NEAR (left.getX(), 0.0f, 1e-4f);
    EXPECT_NEAR (left.getRight(), 75.0f, 1e-4f);
    const auto right = planet_lens (sq, 0.75f, 0.5f);
    EXPECT_NEAR (right.getX(), 25.0f, 1e-4f);
    EXPECT_TRUE (std::isfinite (planet_lens (sq, 0.0f, 0.0f).getHeight())) << "hw = ex: no division by zero";
    EXPECT_TRUE (std::isfinite (planet_lens (sq, 4.5f, 4.0f).getHeight()));

    // Uncentred, the two points part as m grows from 0. Centred, they meet at m = 0.5 and are
    // furthest apart at the ends: m = 0 puts them at x = 0 and x = 100.
    const auto collapsed = unison_spread (100.0f, 20.0f, 0.0f, false);
    EXPECT_EQ (collapsed[0], collapsed[1]);
    EXPECT_EQ (collapsed[0], juce::Point<float> (50.0f, 10.0f));
    EXPECT_EQ (unison_spread (100.0f, 20.0f, 0.5f, true)[0].x, 50.0f);
    EXPECT_EQ (unison_spread (100.0f, 20.0f, 0.0f, true)[0].x, 0.0f);
    EXPECT_EQ (unison_spread (100.0f, 20.0f, 0.0f, true)[1].x, 100.0f);

    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 100.0f);
    // Handle and line are shares of the height: 0.2 and 0.02 of 100 give 20 and 2. The value line
    // travels from 100 up to 20 / 2 + 2 = 12, and the band fills what is below it, 88 high at v =
    // 1. A share of 0.001 would give 0.1, hence the floor of one pixel.
    const auto bottom = octopus_fader (area, 0.0f, 0.2f, 0.02f);
    EXPECT_FLOAT_EQ (bottom.handle, 20.0f);
    EXPECT_FLOAT_EQ (bottom.line, 2.0f);
    EXPECT_FLOAT_EQ (bottom.y, 100.0f) << "v = 0: the value line at the bottom edge";
    EXPECT_FLOAT_EQ (bottom.band.getHeight(), 0.0f);
    const auto top = octopus_fader (area, 1.0f, 0.2f, 0.02f);
    EXPECT_FLOAT_EQ (top.y, 12.0f) << "v = 1: P / 2 + L below the top";
    EXPECT_EQ (top.band, juce::Rectangle<float> (0.0f, 12.0f, 40.0f, 88.0f));
    EXPECT_FLOAT_EQ (octopus_fader (area, 0.5f, 0.2f, 0.001f).line, 1.0f) << "at least one pixel";
}

// ---- pictures ------------------------------------------------------------------------------------------

TEST_F (ImageStyles, TavikMovesItsImageInTheBarAndMarksModulationWithAnOrb)
{
    StyledSlider s ("tavik", 100, 200);
    s.slider.set_named_string ("file_a", "tex_a");
    s.slider.set_named_string ("img_back_clr", "shade8");
    // Equal values at both ends of a motion keep the image still while the value changes, so the
    // probe positions below hold for each render.
    for (const char* n : { "SX_a0", "SX_a1", "SY_a0", "SY_a1", "AL_a0", "AL_a1" })
        s.set_float (n, 1.0f);
    // The bar starts at x = 20 and is 80 wide, so the shift puts the 20 x 20 image's left edge at
    // 20 + 40 = 60. That leaves (80, 100) free to show the background.
    s.set_float ("TX_a0", 0.5f);
    s.set_float ("TX_a1", 0.5f);
    s.slider.style->load_resources();
    s.slider.style->load_resources();
    EXPECT_EQ (loads["tex_a"], 1) << "a name held is not loaded again";

    auto full = s.render (1.0f, 1.0f);
    test::keep_artefact (full, "style_tavik_v1");
    EXPECT_TRUE (near (full.getPixelAt (60, 10), picture_colour)) << "the image, moved half the width to the right";
    EXPECT_EQ (full.getPixelAt (60, 2), named ("bar_slider_grab")) << "the grab at the top";
    EXPECT_EQ (full.getPixelAt (10, 10), named ("shade8")) << "the orb area is filled after the images";
    EXPECT_EQ (full.getPixelAt (80, 100), named ("shade8")) << "the bar's background";

    const auto empty = s.render (0.0f, 0.0f);
    EXPECT_EQ (empty.getPixelAt (60, 10), named ("shade4")) << "covered above the value";

    // At 0.5 the orb (diameter 3 x the 4 px grab) is centred at (26, 100), over the cover's edge.
    s.slider.param = parameter (false);
    // The probe lies 4 above the orb's centre: inside its radius of 6, outside the grab's 2 and
    // still on the cover, so without an orb the cover's colour shows.
    EXPECT_EQ (s.render (0.5f, 0.5f).getPixelAt (26, 96), named ("shade4")) << "no orb without modulation";
    s.slider.param = parameter (true);
    const auto orb = s.render (0.5f, 0.5f);
    test::keep_artefact (orb, "style_tavik_orb");
    EXPECT_EQ (orb.getPixelAt (26, 96), named ("slider_selected")) << "an orb even when m equals v";
    EXPECT_EQ (orb.getPixelAt (26, 40), named ("shade4"));
    // With no grab drawn, y = 100 is the first row below the cover, where the background shows.
    const auto plain = s.render_value (0.5f);
    EXPECT_EQ (plain.getPixelAt (26, 96), named ("shade4")) << "paint_value: no orb";
    EXPECT_EQ (plain.getPixelAt (60, 100), named ("shade8")) << "paint_value: no grab";
    EXPECT_EQ (s.render (0.5f, 0.5f).getPixelAt (60, 100), named ("bar_slider_grab"));
}

TEST_F (ImageStyles, MissingPicturesAreLoggedAndTheRestStillDraws)
{
    // Must exist before the first load, as it counts the lines logged during its life.
    test::LogCapture log;

    // Loading is asked for by hand here, and a failed load leaves nothing held, so the second call
    // logs again.
    StyledSlider tavik ("tavik", 100, 200);
    tavik.slider.set_named_string ("file_a", "x");
    tavik.slider.style->load_resources();
    tavik.slider.style->load_resources();
    EXPECT_EQ (log.count_containing ("Can't access binary image 'x'"), 2) << "the next load tries again";
    EXPECT_EQ (tavik.render (0.0f, 0.0f).getPixelAt (60, 100), named ("shade4"));

    StyledSlider planet ("planet", 60, 60);
    planet.slider.set_named_string ("image", "p");
    Colour shadow_pixel;
    // No load_resources() call: the first paint asks for the picture. A miss has to be remembered,
    // or a repainting slider would log a line per frame. At m = 0.25 the shadowed lens starts a
    // quarter across, so the centre is in shadow.
    for (int i = 0; i < 5; ++i)
        shadow_pixel = planet.render (0.25f, 0.25f).getPixelAt (30, 30);
    EXPECT_EQ (log.count_containing ("Can't access binary image 'p'"), 1) << "planet stops retrying";
    EXPECT_EQ (loads["p"], 1);
    EXPECT_EQ (shadow_pixel, named ("shade3")) << "the shadow is still drawn";

    StyledSlider octopus ("octopus", 40, 100);
    octopus.slider.set_named_string ("image", "o");
    octopus.slider.grab_size = 0.2f;
    Colour line_pixel;
    // At v = 1 the value line is at y = 12, and x = 2 keeps clear of the handle, which is 20 wide
    // in the middle.
    for (int i = 0; i < 5; ++i)
        line_pixel = octopus.render (1.0f, 1.0f).getPixelAt (2, 12);
    EXPECT_EQ (log.count_containing ("Can't access binary image 'o'"), 1);
    EXPECT_TRUE (near (line_pixel, named ("bar_slider_val"))) << "the value line is still drawn";

    // Without a source of its own the styles ask the embedded resources, with the same line.
    set_slider_style_image_source ({});
    StyledSlider embedded ("planet", 60, 60);
    embedded.slider.set_named_string ("image", "no_such_planet_png");
    embedded.render (0.3f, 0.3f);
    EXPECT_EQ (log.count_containing ("Can't access binary image 'no_such_planet_png'"), 1);
}

TEST_F (ImageStyles, PicturesAreRescaledOnlyWhenTheSizeChanges)
{
    for (const char* name : { "planet", "octopus" })
    {
        StyledSlider s (name, 60, 60);
        s.slider.set_named_string ("image", "tex_p");
        // The counter keeps running across styles and tests, so differences are compared and not
        // its value.
        const int before = slider_style_image_rescales();
        s.render (0.3f, 0.3f);
        EXPECT_EQ (slider_style_image_rescales() - before, 1) << name << ": 40 x 40 to 60 x 60";

        const int settled = slider_style_image_rescales();
        // New values at an unchanged size must reuse the scaled copy; scaling in each paint would
        // add 100.
        for (int i = 0; i < 100; ++i)
            s.render (0.01f * (float) i, 0.01f * (float) i);
        EXPECT_EQ (slider_style_image_rescales() - settled, 0) << name;

        // Two paints at the new size may cost one rescale between them, and it has to start from
        // the picture already held, since the load count stays at 1.
        s.slider.setSize (80, 80);
        s.slider.resized();
        s.render (0.3f, 0.3f);
        s.render (0.3f, 0.3f);
        EXPECT_EQ (slider_style_image_rescales() - settled, 1) << name;
        EXPECT_EQ (loads["tex_p"], 1) << name << ": loaded once";
        // Both styles use the same picture name, so the count starts afresh for the second one.
        loads.clear();
    }
}

TEST_F (ImageStyles, PlanetShowsItsPictureInPhases)
{
    StyledSlider s ("planet", 100, 100);
    s.slider.set_named_string ("image", "tex_p");
    const auto shadow = named ("shade3");

    // m = 0.25: f = 0.75, the picture with a shadowed lens over its right three quarters.
    const auto waxing = s.render (0.0f, 0.25f);
    test::keep_artefact (waxing, "style_planet_m025");
    EXPECT_TRUE (near (waxing.getPixelAt (10, 50), picture_colour));
    EXPECT_EQ (waxing.getPixelAt (60, 50), shadow);

    // m = 0.75: f = 0.25, dark with a lit lens over the left three quarters.
    const auto waning = s.render (0.0f, 0.75f);
    EXPECT_TRUE (near (waning.getPixelAt (30, 50), picture_colour));
    EXPECT_EQ (waning.getPixelAt (90, 50), shadow);

    // Both ends have the same phase and the same full lens; the half m lies in decides whether
    // that lens is shadow or picture.
    EXPECT_EQ (s.render (0.0f, 0.0f).getPixelAt (50, 50), shadow) << "m = 0: phase 0.5, all in shadow";
    EXPECT_TRUE (near (s.render (0.0f, 1.0f).getPixelAt (50, 50), picture_colour)) << "m = 1: phase 0.5, all lit";
    EXPECT_EQ (s.render (0.0f, 1.0f).getPixelAt (1, 1).getAlpha(), 0) << "only inside the disc";
}

TEST_F (ImageStyles, OctopusFaderBandPictureAndHandle)
{
    StyledSlider s ("octopus", 40, 100);
    s.slider.grab_size = 0.2f;
    s.slider.set_named_string ("image", "tex_a");
    const auto image = s.render (0.5f, 0.0f);
    test::keep_artefact (image, "style_octopus_v05");
    // P = 20, L = 2, travel 88: the value line at 12 + 44 = 56.
    EXPECT_TRUE (near (image.getPixelAt (2, 56), named ("bar_slider_val")));
    EXPECT_EQ (image.getPixelAt (20, 30).getAlpha(), 0) << "nothing above the value line";
    EXPECT_EQ (image.getPixelAt (35, 90).getAlpha(), 255) << "the band below it";
    // The handle is 20 high about the value line at 56, so its top edge is at 46. The ring is thin
    // there, hence the wide tolerance.
    EXPECT_TRUE (near (image.getPixelAt (20, 46), named ("bar_slider_val"), 40)) << "the ring handle's top";
    EXPECT_EQ (image.getPixelAt (20, 50).getAlpha(), 0) << "the ring is open";

    s.slider.set_named_string ("image", "");
    // The same fader without its picture, to compare with: the two must differ below the value
    // line and agree above it.
    const auto bare = s.render (0.5f, 0.0f);
    EXPECT_NE (image.getPixelAt (20, 80), bare.getPixelAt (20, 80)) << "the picture lies over the band";
    EXPECT_EQ (image.getPixelAt (20, 50), bare.getPixelAt (20, 50)) << "and starts at the value line";
}

TEST_F (ImageStyles, UnisonSpreadsTheValueColourFromTheMiddle)
{
    StyledSlider s ("unison", 100, 20);
    const auto wide = s.render (0.0f, 1.0f);
    test::keep_artefact (wide, "style_unison_m1");
    EXPECT_TRUE (near (wide.getPixelAt (50, 10), named ("bar_slider_val")));
    EXPECT_LT (wide.getPixelAt (1, 10).getAlpha(), 10) << "unset end colours fade to transparent";
    EXPECT_LT (wide.getPixelAt (98, 10).getAlpha(), 10);
    // Halfway between the opaque middle and the transparent end, so about half opaque.
    EXPECT_GT (wide.getPixelAt (25, 10).getAlpha(), 100);

    // At m = 0 both ends of the spread fall on x = 50, which leaves a line there and nothing at x
    // = 30.
    const auto collapsed = s.render (0.0f, 0.0f);
    EXPECT_GT (collapsed.getPixelAt (50, 10).getAlpha(), 100) << "the middle line";
    EXPECT_EQ (collapsed.getPixelAt (30, 10).getAlpha(), 0);

    s.slider.set_named_string ("grad_left_clr", "red");
    s.slider.set_named_string ("grad_right_clr", "green");
    const auto coloured = s.render (0.0f, 1.0f);
    // The tolerance of 8 leaves room for an end pixel that is already a small step towards the
    // middle colour.
    EXPECT_TRUE (near (coloured.getPixelAt (0, 10), named ("red"), 8));
    EXPECT_TRUE (near (coloured.getPixelAt (99, 10), named ("green"), 8));
}
