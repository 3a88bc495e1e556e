#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PluginParam;
class TessaronWaveTable;

/** The wavetable picture in software, while OpenGL is off: frame position across (first frame
    at the left), phase up (phase 1 at the top), the sample value as brightness with the blur
    (as a fractional level) and contrast as set, tinted by the vibe colour. The picture is made
    when the table, the size, blur or contrast change (the timer looks once a second); a tint
    change only re-composes. */
class TessaronWaveTableView : public juce::Component, public Layoutable, public TickedTimer
{
public:
    TessaronWaveTableView (PluginUi* editor, const juce::StringArray* tint_names);
    ~TessaronWaveTableView() override;

    void set_wavetable (std::shared_ptr<TessaronWaveTable> table);
    void rebuild_image();
    /** White blended towards the vibe colour by the modulated vibe amount. */
    juce::Colour effective_tint();
    /** The contrast as set; 0 (no shaping) without the parameter. */
    float contrast_now() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::shared_ptr<TessaronWaveTable> wavetable;
    juce::Image image;
    std::shared_ptr<PluginParam> wt_blur;
    float cached_blur = -1.0f;
    std::shared_ptr<TessaronWaveTable> built_table;
    juce::Rectangle<int> built_size;
    bool built_in_gl = false;
    juce::uint32 cached_tint = 0;
    std::shared_ptr<PluginParam> wt_contrast;
    float cached_contrast = -1.0f;
    NamedColour tint_colour { "shade9" };
    std::shared_ptr<PluginParam> vibe_on, vibe_mode, vibe_amt;
    const juce::StringArray* tint_names = nullptr;

    /** Whether OpenGL draws the editor: the master layout above, unless replaced. */
    std::function<bool()> gl_active;
};

} // namespace tessaron
