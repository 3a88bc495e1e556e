#include "ui/widgets/displays/TessaronWaveTableView.h"
#include "params/ParamIds.h"

#include "dsp/shaping/Waveshapers.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "params/PluginParam.h"
#include "ui/widgets/displays/VisualizerSupport.h"

namespace tessaron
{

TessaronWaveTableView::TessaronWaveTableView (PluginUi* editor_ui, const juce::StringArray* names)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      wt_blur (find_editor_param (editor_ui, param_ids::wt_blur)),
      wt_contrast (find_editor_param (editor_ui, param_ids::wt_contrast)),
      vibe_on (find_editor_param (editor_ui, param_ids::vibe_on)),
      vibe_mode (find_editor_param (editor_ui, param_ids::vibe_mode)),
      vibe_amt (find_editor_param (editor_ui, param_ids::vibe_amt)),
      tint_names (names)
{
    tint_colour.resolve();
    gl_active = [this] { return opengl_active_above (*this); };
    startTimer (1000);
    setBufferedToImage (true);
    setOpaque (true);
}

TessaronWaveTableView::~TessaronWaveTableView()
{
    Receiver::disconnect();
    stopTimer();
}

void TessaronWaveTableView::set_wavetable (std::shared_ptr<TessaronWaveTable> table)
{
    wavetable = std::move (table);

    if (wavetable != nullptr && ! wavetable->is_empty() && wavetable->get_name().isNotEmpty())
        set_tooltip ("Derived from: " + wavetable->get_name());
    else
        set_tooltip ("No wavetable set");

    rebuild_image();
    repaint();
}

void TessaronWaveTableView::rebuild_image()
{
    // What this build was made from: the timer builds again only when one of these changes, also
    // when the build gave no picture (no table yet), so an idle view does not repaint.
    built_table = wavetable;
    built_size = getLocalBounds();
    built_in_gl = gl_active && gl_active();
    cached_blur = plain_value (wt_blur);
    cached_contrast = contrast_now();
    // The tint the picture will be drawn in: a view under an opaque one is never painted, and its
    // timer would otherwise see a tint it has not drawn and repaint with nothing changed.
    cached_tint = effective_tint().getARGB();

    if (built_in_gl)
    {
        image = {};
        return;
    }

    const int w = getWidth(), h = getHeight();
    if (w < 2 || h < 2 || wavetable == nullptr || wavetable->is_empty())
    {
        image = {};
        return;
    }

    juce::Image picture (juce::Image::ARGB, w, h, true, juce::NativeImageType());
    // Without a contrast (no parameter, or 0, which would divide by 0) the values stay as read.
    const float k = fast_tanh (cached_contrast);
    const float drive = k != 0.0f ? cached_contrast : -1.0f;
    const float gain = k != 0.0f ? 1.0f / k : 1.0f;

    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
            {
                const auto g = (juce::uint8) wavetable->get_pixel_value (j, i, cached_blur, drive, gain, w, h);
                pixels.setPixelColour (j, i, juce::Colour (g, g, g, g)); // white at alpha g, premultiplied
            }
    }

    image = picture;
}

float TessaronWaveTableView::contrast_now() const
{
    return wt_contrast != nullptr ? plain_value (wt_contrast) : 0.0f;
}

juce::Colour TessaronWaveTableView::effective_tint()
{
    // Made once: a String made on every tick would be an allocation on every tick.
    static const juce::String untinted ("shade9");
    const auto name = vibe_is_on (vibe_on) && tint_names != nullptr ? vibe_tint_name (vibe_mode, *tint_names) : untinted;
    if (tint_colour.name != name)
        tint_colour.name = name;
    tint_colour.resolve();

    const float v = modulated_value (vibe_amt);
    return tint_colour.colour().withAlpha ((juce::uint8) 255).interpolatedWith (juce::Colours::white, 1.0f - v);
}

void TessaronWaveTableView::timerCallback()
{
    if (gl_active && gl_active())
    {
        image = {};
        return;
    }

    const bool same_build = built_table == wavetable && built_size == getLocalBounds() && ! built_in_gl
                         && (image.isValid() || wavetable == nullptr || wavetable->is_empty());
    if (plain_value (wt_blur) == cached_blur && contrast_now() == cached_contrast && same_build)
    {
        const auto tint = effective_tint().getARGB();
        if (tint != cached_tint)
        {
            cached_tint = tint;
            repaint();
        }
        return;
    }

    rebuild_image();
    repaint();
}

void TessaronWaveTableView::paint (juce::Graphics& g)
{
    if (gl_active && gl_active())
        return;

    g.fillAll (juce::Colours::black);

    if (image.isValid())
    {
        // The timer compares the tint with the one drawn here: an unchanged one repaints nothing.
        const auto tint = effective_tint();
        cached_tint = tint.getARGB();
        g.setColour (tint);
        g.drawImageTransformed (image, juce::AffineTransform(), true);
    }
}

void TessaronWaveTableView::resized()
{
    rebuild_image();
    repaint();
}

} // namespace tessaron
