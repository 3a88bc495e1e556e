// The slider styles that draw pictures or a colour spread: "tavik" (two moving images in a bar),
// "planet" (a picture lit in phases), "octopus" (a fader with a sliding picture) and "unison".

#include "ui/widgets/sliders/SliderStyles.h"
#include "params/ParamIds.h"

#include "foundation/app/TheLog.h"
#include "params/PluginParam.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/kit/ResizableImage.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/widgets/sliders/SliderStyleDrawing.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <cmath>

namespace tessaron
{

namespace slider_geometry
{
// orb_area_w is a fraction of the area's width. At 0.2, an area 100 wide from x 0 gives a strip
// from 0 to 20 and a bar from 20 to 100. A negative fraction gives the strip no width, and one
// above 1 does the same to the bar, because both widths stop at zero.
TavikAreas tavik_areas (juce::Rectangle<float> area, float orb_area_w)
{
    const float ow = area.getWidth() * sane (orb_area_w, -10.0f, 10.0f);
    return { { area.getX() + ow, area.getY(), juce::jmax (area.getWidth() - ow, 0.0f), area.getHeight() },
             { area.getX(), area.getY(), juce::jmax (ow, 0.0f), area.getHeight() } };
}

// Returns the parts of the bar to paint over, so the pictures stay visible only where the value
// reaches. One-way, t 0.25 on a bar 200 high covers the top 150, and the second rectangle stays
// empty. Centred, t 0.75 covers the top 50 and the bottom 100, leaving the 50 just above the
// middle open; t 0.5 covers everything.
std::array<juce::Rectangle<float>, 2> tavik_cover (juce::Rectangle<float> bar, float t, bool centred)
{
    const float bx = bar.getX(), by = bar.getY(), bw = bar.getWidth(), bh = bar.getHeight();
    if (! centred)
        return { { { bx, by, bw, juce::jmax (bh - t * bh, 0.0f) }, {} } };

    const float top = juce::jmax (0.0f, bh * juce::jmin (1.0f - t, 0.5f));
    const float bottom = juce::jmax (0.0f, bh * juce::jmin (t, 0.5f));
    return { { { bx, by, bw, top }, { bx, by + bh * (1.0f - juce::jmin (t, 0.5f)), bw, bottom } } };
}

juce::uint8 tavik_alpha (float t, bool centred, float alpha0, float alpha1)
{
    // A centred slider fades by its distance from the middle, so 0.25 and 0.75 both give 0.5. With
    // alpha0 0.2 and alpha1 1.0 that mixes to 0.6, which becomes 153.
    const float e = centred ? std::abs (t - 0.5f) * 2.0f : t;
    const float opacity = (1.0f - e) * sane (alpha0, -1.0e3f, 1.0e3f) + e * sane (alpha1, -1.0e3f, 1.0e3f);
    // The limit comes before the cast, since an opacity outside 0 to 1 would otherwise wrap round
    // in eight bits.
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
}

// Mixes each start and end value by t, then rotates about the middle of the given size, scales
// about the origin and translates, in that order. Because scaling comes second, it also moves the
// rotation centre, and unequal scales skew a turned picture.
juce::AffineTransform tavik_transform (const ImageMotion& mo, float t, int width, int height)
{
    // Scales are relative to a height of 200: at height 100 a scale of 1 draws the picture at half
    // size. Translations are fractions of the width and height, so 0.25 at width 100 moves it by
    // 25.
    const float d = 1.0f - t, W = (float) width, H = (float) height, E = H / 200.0f;
    auto mix = [t, d] (float a, float b) { return d * sane (a, -1.0e6f, 1.0e6f) + t * sane (b, -1.0e6f, 1.0e6f); };
    const float angle = mix (mo.r0, mo.r1) / 360.0f * 2.0f * juce::MathConstants<float>::pi;
    return juce::AffineTransform::rotation (angle, W / 2.0f, H / 2.0f)
        .scaled (E * mix (mo.sx0, mo.sx1), E * mix (mo.sy0, mo.sy1))
        .translated (W * mix (mo.tx0, mo.tx1), H * mix (mo.ty0, mo.ty1));
}

// Turns the value into the phase that planet_lens expects. One-way with excursion 0.5, values from
// 0 to 0.5 map to 0.5 to 1, and values just above 0.5 restart near 0 and climb to 0.5. A centred
// slider uses its value directly.
float planet_phase (float m, float excursion, bool centred)
{
    if (centred)
        return m;
    const float ex = sane (excursion, -10.0f, 10.0f);
    return m > 0.5f ? m - ex : m + ex;
}

// Builds the ellipse that PlanetStyle::paint clips to. With excursion 0.5, phase 0.5 spans the
// full width, phase 0 only the left half and phase 1 only the right half.
juce::Rectangle<float> planet_lens (juce::Rectangle<float> sq, float f, float excursion)
{
    const float ex = sane (excursion, -10.0f, 10.0f);
    const float k = f <= 0.5f ? f : 1.0f - f;
    const float hw = ex + k;
    // The ellipse grows taller as it narrows, which straightens its inner edge. With ex 0.5, k 0.5
    // gives a factor of about 1.15, while k 0 gives 50. The small constant and the lower limit
    // keep the divisor above zero when hw equals ex or is smaller in size.
    const float o = std::sqrt ((hw * hw) / juce::jmax (hw * hw - ex * ex + 0.0001f, 0.0001f));
    const float w = sq.getWidth(), h = sq.getHeight(), cx = sq.getCentreX();
    const float left = f <= 0.5f ? cx - w * ex : cx - w * k;
    const float height = h * o * (1.0f - 0.8f * std::abs (0.5f - f));
    return { left, sq.getCentreY() - height / 2.0f, juce::jmax (0.0f, w * hw), juce::jmax (0.0f, height) };
}

// Places the gradient's ends symmetrically about w / 2. With w 200, a one-way value of 0.5 gives x
// 50 and 150; a centred value of 0.5 puts both at 100.
std::array<juce::Point<float>, 2> unison_spread (float w, float h, float m, bool centred)
{
    const float b = centred ? std::abs (m - 0.5f) * 2.0f : m;
    return { { { (w / 2.0f) * (1.0f - b), h / 2.0f }, { (w / 2.0f) * (1.0f + b), h / 2.0f } } };
}

Fader octopus_fader (juce::Rectangle<float> r, float v, float grab_size, float thick)
{
    Fader f;
    const float h = r.getHeight();
    f.handle = h * sane (grab_size, 0.0f, 100.0f);
    f.line = juce::jmax (h * sane (thick, 0.0f, 100.0f), 1.0f);
    const float travel = h - f.handle / 2.0f - f.line;
    f.y = r.getY() + f.handle / 2.0f + f.line + (1.0f - v) * travel;
    f.band = { r.getX(), f.y, r.getWidth(), juce::jmax (0.0f, v * travel) };
    return f;
}
} // namespace slider_geometry

namespace
{
using namespace slider_geometry;
using namespace style_drawing;

// An empty source means that pictures come from the embedded resources. The static is created on
// first use and shared by all the styles here, and callers assign through the reference.
SliderStyleImageSource& image_source()
{
    static SliderStyleImageSource source;
    return source;
}

int& rescale_count()
{
    static int count = 0;
    return count;
}

/** The named picture, from the embedded resources or the source put in their place. */
juce::Image load_style_image (const juce::String& name)
{
    if (! image_source())
        return load_binary_image (name);

    auto image = image_source() (name);
    // A source that fails is only logged; there is no fallback to the embedded resources, and the
    // caller receives the invalid image.
    if (! image.isValid())
        log_static_error ("Can't access binary image '" + name + "'");
    return image;
}

/** An image slot: a name already held is not loaded again; a name without a picture leaves
        the slot as it was. */
void load_slot (ResourceImage& slot, const juce::String& name)
{
    if (name == slot.name)
        return;
    if (! image_source())
    {
        slot.set_name (name);
        return;
    }
    // The name is stored only together with a valid picture, so a failed name is tried again at
    // the next call and the old picture stays in use meanwhile.
    if (auto image = load_style_image (name); image.isValid())
    {
        slot.image = image;
        slot.name = name;
    }
}

/** The cache's copy at width x height (the cache rescales only when the size changed); every
        new copy is counted. */
void scale_to (ResizableImage& cache, int width, int height)
{
    // The address of the pixel data serves as the identity of the copy: if it differs after
    // get_scaled, a new image was put in place.
    const auto* before = cache.scaled.getPixelData();
    cache.get_scaled (width, height);
    if (cache.scaled.getPixelData() != before && cache.scaled.isValid())
        ++rescale_count();
}

/** A named picture loaded once per name into a cache (a missing one leaves the cache empty). */
void refresh_cached_image (ResizableImage& cache, juce::String& loaded_name, const juce::String& name, bool high_quality)
{
    if (name == loaded_name)
        return;
    // The name is recorded before loading, so a missing picture is not looked up and logged again
    // at each paint. This differs from load_slot, which retries.
    loaded_name = name;
    cache.source = name.isEmpty() ? juce::Image() : load_style_image (name);
    // Replaces the copy made from the previous picture; callers follow with scale_to to bring it
    // to size.
    cache.scaled = cache.source;
    cache.high_quality = high_quality;
}

// Rejects coefficients that are not finite and transforms that flatten the picture, such as one
// with a zero scale.
bool drawable_transform (const juce::AffineTransform& t)
{
    for (float x : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (x))
            return false;
    return ! t.isSingularity();
}

// ---- tavik ------------------------------------------------------------------------------------

struct TavikSliderStyle : StyleBase<TavikSliderStyle>
{
    juce::String name() override { return "tavik"; }

    void register_params (Layoutable& t) override
    {
        const char* kinds[] = { "R", "TX", "TY", "SX", "SY", "AL" };
        // Rows must follow the order of kinds and columns that of suffixes, as the loop pairs them
        // by index: k 1 and i 2 register "TX_b0" with the field TX_b0.
        float* fields[6][4] = { { &R_a0, &R_a1, &R_b0, &R_b1 },     { &TX_a0, &TX_a1, &TX_b0, &TX_b1 },
                                { &TY_a0, &TY_a1, &TY_b0, &TY_b1 }, { &SX_a0, &SX_a1, &SX_b0, &SX_b1 },
                                { &SY_a0, &SY_a1, &SY_b0, &SY_b1 }, { &AL_a0, &AL_a1, &AL_b0, &AL_b1 } };
        const char* suffixes[] = { "_a0", "_a1", "_b0", "_b1" };
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 4; ++i)
                t.add_float_param (juce::String (kinds[k]) + suffixes[i], fields[k][i]);
        t.add_string_param ("file_a", &file_a);
        t.add_string_param ("file_b", &file_b);
        t.add_string_param ("non_bar_clr", &non_bar_clr.name);
        t.add_string_param ("img_back_clr", &img_back_clr.name);
        t.add_string_param ("orb_clr", &orb_clr.name);
        t.add_float_param ("orb_area_w", &orb_area_w);
        t.add_float_param ("orb_size", &orb_size);
    }

    // Keeps the full area as well as the bar, because image_pass needs it to work out the strip
    // beside the bar.
    void set_bounds (SliderWidget& s, const juce::Rectangle<float>& area) override
    {
        full_area = area;
        bounds = tavik_areas (area, orb_area_w).bar;
        vertical = true;
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    }

    // An empty file name is skipped, so clearing a name leaves the picture already in the slot.
    void load_resources() override
    {
        if (file_a.isNotEmpty())
            load_slot (image_a, file_a);
        if (file_b.isNotEmpty())
            load_slot (image_b, file_b);
    }

    void draw_image (juce::Graphics& g, const juce::Image& image, const ImageMotion& motion, float al0, float al1, float t,
                     SliderWidget& s)
    {
        // Opacity is worked out first, so a fully faded picture costs no transform or drawing.
        const auto alpha = tavik_alpha (t, s.is_bipolar(), al0, al1);
        if (! image.isValid() || alpha == 0)
            return;
        // The transform uses the size of the whole widget, not the bar, so a picture can reach
        // outside the bar; image_pass paints over the strip afterwards.
        const auto transform = tavik_transform (motion, t, s.getWidth(), s.getHeight());
        if (! drawable_transform (transform))
            return;
        // Only the alpha of this colour matters: JUCE draws images with the opacity of the current
        // fill.
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.drawImageTransformed (image, transform);
    }

    // The order matters: both pictures first, b over a, then the covers that hide them beyond the
    // value, then the strip beside the bar. Callers run fill_bar beforehand, since it would erase
    // the pictures if it came later.
    void image_pass (juce::Graphics& g, float t, SliderWidget& s)
    {
        draw_image (g, image_a.image, { R_a0, R_a1, TX_a0, TX_a1, TY_a0, TY_a1, SX_a0, SX_a1, SY_a0, SY_a1 }, AL_a0, AL_a1, t, s);
        draw_image (g, image_b.image, { R_b0, R_b1, TX_b0, TX_b1, TY_b0, TY_b1, SX_b0, SX_b1, SY_b0, SY_b1 }, AL_b0, AL_b1, t, s);

        g.setColour (non_bar_clr.colour());
        for (const auto& r : tavik_cover (bounds, t, s.is_bipolar()))
            if (! r.isEmpty() && finite (r))
                g.fillRect (r);

        g.setColour (img_back_clr.colour());
        const auto orb_area = tavik_areas (full_area, orb_area_w).orb;
        if (! orb_area.isEmpty() && finite (orb_area))
            g.fillRect (orb_area);
    }

    void fill_bar (juce::Graphics& g)
    {
        g.setColour (img_back_clr.colour());
        if (! bounds.isEmpty() && finite (bounds))
            g.fillRect (bounds);
    }

    // The pictures and the grab follow v, while the orb follows m, so modulation moves only the
    // orb.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        fill_bar (g);
        image_pass (g, v, s);

        const float bh = bounds.getHeight();
        const float gh = bh * sane (s.grab_size, -100.0f, 100.0f);
        g.setColour (s.selected ? s.selected_clr.colour() : s.grab_clr.colour());
        // The grab travels over the bar's height less its own, which keeps it inside: with a bar
        // of 200, a grab of 20 and v 0.25, it starts 135 below the top.
        const juce::Rectangle<float> grab (bounds.getX(), bounds.getY() + (1.0f - v) * (bh - gh), bounds.getWidth(), gh);
        if (! grab.isEmpty() && finite (grab))
            g.fillRect (grab);

        if (s.param != nullptr && s.param->has_modulation())
        {
            g.setColour (s.selected ? s.selected_clr.colour() : orb_clr.colour());
            // The orb's diameter is a multiple of the grab's height, so a grab of 10 with orb_size
            // 3 gives 30.
            const float d = gh * sane (orb_size, -100.0f, 100.0f);
            const juce::Rectangle<float> orb (bounds.getX(), bounds.getY() + (1.0f - m) * (bh - d), d, d);
            if (! orb.isEmpty() && finite (orb))
                g.fillEllipse (orb);
        }
    }

    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override
    {
        fill_bar (g);
        image_pass (g, v, s);
    }

    juce::Rectangle<float> full_area;
    // Names ending in 0 hold the value at t 0, those ending in 1 the value at t 1. With the zero
    // defaults for scale and alpha a picture is not drawn until both are set.
    float R_a0 = 0, R_a1 = 0, R_b0 = 0, R_b1 = 0, TX_a0 = 0, TX_a1 = 0, TX_b0 = 0, TX_b1 = 0;
    float TY_a0 = 0, TY_a1 = 0, TY_b0 = 0, TY_b1 = 0, SX_a0 = 0, SX_a1 = 0, SX_b0 = 0, SX_b1 = 0;
    float SY_a0 = 0, SY_a1 = 0, SY_b0 = 0, SY_b1 = 0, AL_a0 = 0, AL_a1 = 0, AL_b0 = 0, AL_b1 = 0;
    juce::String file_a, file_b;
    ResourceImage image_a, image_b;
    NamedColour non_bar_clr { "shade4" }, img_back_clr { "shade4" }, orb_clr { "slider_selected" };
    float orb_area_w = 0.2f, orb_size = 3.0f;
};

// ---- planet -----------------------------------------------------------------------------------

struct PlanetStyle : StyleBase<PlanetStyle>
{
    juce::String name() override { return "planet"; }
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_centred_square (area); }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    void register_params (Layoutable& t) override
    {
        t.add_string_param ("shadow_clr", &shadow_clr.name);
        t.add_string_param ("planet_clr", &planet_clr.name);
        t.add_float_param ("excursion", &excursion);
        t.add_float_param ("darken", &darken);
        t.add_string_param ("image", &image);
    }

    // Draws over the whole widget; the round shape comes from the clip that paint sets beforehand.
    void draw_planet (juce::Graphics& g)
    {
        if (picture.scaled.isValid())
            g.drawImage (picture.scaled, area);
    }

    // Paints a full disc, then a lens of the opposite kind over it: shadow over picture up to 0.5,
    // picture over shadow above. One-way with excursion 0.5, 0 is all shadow, 0.5 leaves the left
    // half lit and 1 shows the whole picture.
    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        // The picture is scaled to the device's pixels, so a scaled editor draws it no larger
        // than it was made.
        const float k = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        area = { 0.0f, 0.0f, (float) s.getWidth(), (float) s.getHeight() };
        refresh_cached_image (picture, loaded_name, image, false);
        // Must follow refresh_cached_image, which sets the source to scale. A widget 60 wide at a
        // pixel scale of 2 gets a copy 120 wide.
        scale_to (picture, juce::roundToInt ((float) s.getWidth() * k), juce::roundToInt ((float) s.getHeight() * k));
        if (bounds.isEmpty() || ! finite (bounds))
            return;

        disc.clear();
        disc.addEllipse (bounds);
        if (m <= 0.5f)
        {
            // Ends the disc clip with this block, so it does not carry over to the lens below.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (disc);
            draw_planet (g);
        }
        else
        {
            g.setColour (shadow_clr.colour());
            g.fillEllipse (bounds);
        }

        const auto lens = planet_lens (bounds, planet_phase (m, excursion, s.is_bipolar()), excursion);
        if (lens.isEmpty() || ! finite (lens))
            return;
        juce::Graphics::ScopedSaveState saved (g);
        lens_path.clear();
        lens_path.addEllipse (lens);
        g.reduceClipRegion (lens_path);
        if (m > 0.5f)
        {
            // The lens can be far taller than the disc, so the picture is clipped to both. The
            // shadow branch needs no second clip because it fills the disc's own ellipse.
            g.reduceClipRegion (disc);
            draw_planet (g);
        }
        else
        {
            g.setColour (shadow_clr.colour());
            g.fillEllipse (bounds);
        }
    }

    float excursion = 0.5f, darken = 0.7f;
    juce::Rectangle<float> area;
    NamedColour shadow_clr { "shade3" }, planet_clr { "shade8" };
    juce::String image;
    ResizableImage picture;
    juce::String loaded_name;
    juce::Path disc, lens_path;
};

// ---- unison -----------------------------------------------------------------------------------

struct UnisonStyle : StyleBase<UnisonStyle>
{
    juce::String name() override { return param_ids::unison; }
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    void register_params (Layoutable& t) override
    {
        t.add_string_param ("grad_left_clr", &grad_left_clr.name);
        t.add_string_param ("grad_right_clr", &grad_right_clr.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        // These are the right and bottom edges, not sizes, so the spread and the middle line are
        // measured from the widget's origin.
        const float w = bounds.getRight(), h = bounds.getBottom();
        if (bounds.isEmpty() || ! finite (bounds))
            return;
        const auto clear = juce::Colour (0x00ffffffu);
        // An end colour that is not set becomes fully transparent, and the gradient fades out
        // towards that side.
        const auto left = is_set (grad_left_clr) ? grad_left_clr.colour() : clear;
        const auto right = is_set (grad_right_clr) ? grad_right_clr.colour() : clear;
        const auto value = enabled_with_parents (s) ? s.bar_clr.colour() : darker_by (greyed (s.bar_clr.colour()), five_sevenths);
        const auto ends = unison_spread (w, h, m, s.is_bipolar());

        // Ends that nearly coincide give a gradient no direction, so that case is drawn as two
        // flat halves.
        if (ends[1].x - ends[0].x > 0.01f)
        {
            juce::ColourGradient grad (left, ends[0], right, ends[1], false);
            grad.addColour (0.5, value);
            g.setGradientFill (grad);
            g.fillRect (bounds);
        }
        else
        {
            // The gradient collapsed to the middle line: its two end colours meet there.
            g.setColour (left);
            g.fillRect (bounds.withRight (w / 2.0f));
            g.setColour (right);
            g.fillRect (bounds.withLeft (w / 2.0f));
        }

        g.setColour (value);
        g.drawLine (w / 2.0f, 0.0f, w / 2.0f, h, 1.0f);
    }

    NamedColour grad_left_clr { NamedColour::not_set }, grad_right_clr { NamedColour::not_set };
};

// ---- octopus ----------------------------------------------------------------------------------

struct OctopusStyle : StyleBase<OctopusStyle>
{
    juce::String name() override { return "octopus"; }
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    void register_params (Layoutable& t) override
    {
        t.add_string_param ("image", &image);
        t.add_float_param ("thick", &thick);
    }

    // Only the set value is used; the modulated one is ignored.
    void paint (juce::Graphics& g, float v, float, SliderWidget& s) override
    {
        const auto f = octopus_fader (bounds, v, s.grab_size, thick);
        refresh_cached_image (picture, loaded_name, image, true);
        scale_to (picture, s.getWidth(), s.getHeight());
        if (! finite (f.band) || ! std::isfinite (f.handle) || ! std::isfinite (f.line))
            return;

        if (! f.band.isEmpty())
        {
            g.setColour (darker_by (band_clr.colour(), five_sevenths));
            g.fillRect (f.band);
            // A faint tint over the band, at alpha 38 of 255 throughout. It runs over the full
            // bounds, so the shade at a given height stays put while the band grows.
            g.setGradientFill (juce::ColourGradient (s.bar_clr.colour().withAlpha ((juce::uint8) 38), bounds.getTopLeft(),
                                                     juce::Colour (0x26000000u), bounds.getBottomLeft(), false));
            g.fillRect (f.band);
        }

        if (picture.scaled.isValid())
        {
            // The picture fades with the value but keeps at least a tenth of its opacity, so it
            // does not vanish at zero.
            g.setOpacity (juce::jlimit (0.1f, 1.0f, v));
            g.drawImageAt (picture.scaled, 0, juce::roundToInt (f.y));
        }

        const float x = bounds.getX(), w = bounds.getWidth(), P = f.handle;
        g.setColour (s.bar_clr.colour());
        // The line is broken around the handle: with x 0, width 100 and handle 20, the parts run
        // from 0 to 40 and from 100 to 60, and the ring fills the gap. A zero handle lets them
        // meet in the middle.
        g.drawLine (x, f.y, x + (w - P) / 2.0f, f.y, f.line);
        g.drawLine (x + w, f.y, x + (w + P) / 2.0f, f.y, f.line);
        if (P > 0.0f)
            g.drawEllipse (x + (w - P) / 2.0f, f.y - P / 2.0f, P, P, f.line);
    }

    juce::String image;
    float thick = 0.02f;
    ResizableImage picture;
    juce::String loaded_name;
    NamedColour band_clr { "shade0" };
};

} // namespace

// Affects later loads only; a picture already held under the same name is not fetched again. An
// empty source restores the embedded resources.
void set_slider_style_image_source (SliderStyleImageSource source)
{
    image_source() = std::move (source);
}

// A running total over all the planet and octopus sliders, which is not reset here; compare two
// readings to count the copies made between them.
int slider_style_image_rescales()
{
    return rescale_count();
}

SliderStyleMaker image_slider_style_maker (const juce::String& name)
{
    if (name == "tavik")
        return maker_of<TavikSliderStyle>();
    if (name == "octopus")
        return maker_of<OctopusStyle>();
    if (name == param_ids::unison)
        return maker_of<UnisonStyle>();
    if (name == "planet")
        return maker_of<PlanetStyle>();
    // An unknown name yields an empty maker, so the caller must test the result before using it.
    return {};
}

} // namespace tessaron
