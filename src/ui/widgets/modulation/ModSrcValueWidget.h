#pragma once

#include "modulation/sources/IModSrc.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/SharedTicker.h"
#include "ui/widgets/sliders/StyleParamNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class ModSrcValueWidget;

/** How a modulation-source value display draws; chosen by the display's layout key "style".
    Every paint ends by recording what it drew (ModSrcValueWidget::mark_painted). */
class IModSrcValueStyle
{
public:
    virtual ~IModSrcValueStyle() = default;

    virtual void paint (juce::Graphics& g, ModSrcValueWidget& widget) = 0;
    virtual void register_params (Layoutable& widget) = 0;
    virtual void resolve_colours (ModSrcValueWidget& widget) = 0;
    virtual void set_bounds (ModSrcValueWidget& widget, juce::Rectangle<float> area) = 0;
    virtual juce::String name() const = 0;
    virtual IModSrcValueStyle* clone() const = 0;
};

/** Shows the current output of one modulation source. The shared ticker (33 ms) reads the global value and
    bipolar flag the audio thread last published for displays and repaints only when either
    changed; with no audio running the display stands still. */
class ModSrcValueWidget : public juce::Component, public Layoutable
{
public:
    static constexpr int refresh_period_ms = SharedTicker::period_ms;

    ModSrcValueWidget (PluginUi* editor, std::shared_ptr<IModSrc> source);
    ~ModSrcValueWidget() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void on_params_changed() override;

    /** Reads the source once, as each tick does, and repaints on change. */
    void poll();

    /** What a style calls at the end of its paint. */
    void mark_painted()
    {
        painted_value = value;
        painted_bipolar = bipolar;
    }

    float value = 0.0f;
    bool bipolar = false;
    NamedColour value_clr { "mod_src_value" };
    float painted_value = -666.6f;
    bool painted_bipolar = false;
    float bipolar_fact = 1.0f;
    std::shared_ptr<IModSrc> mod_src;
    juce::String style_name { "default" };
    std::shared_ptr<IModSrcValueStyle> style;

    /** How often the timer asked for a repaint. */
    int timer_repaints = 0;

private:
    StyleParamNames style_params;
};

/** A bar: from the left edge for a unipolar source, from the middle for a bipolar one. */
class DefaultModSrcValueStyle : public IModSrcValueStyle
{
public:
    void paint (juce::Graphics& g, ModSrcValueWidget& widget) override;
    void register_params (Layoutable&) override {}
    void resolve_colours (ModSrcValueWidget&) override {}
    void set_bounds (ModSrcValueWidget&, juce::Rectangle<float>) override {}
    juce::String name() const override { return "default"; }
    IModSrcValueStyle* clone() const override { return new DefaultModSrcValueStyle (*this); }
};

/** A round lamp that brightens at its centre with the value, then spreads its colour outward. */
class DiodeModSrcValueStyle : public IModSrcValueStyle
{
public:
    void paint (juce::Graphics& g, ModSrcValueWidget& widget) override;
    void register_params (Layoutable& widget) override;
    void resolve_colours (ModSrcValueWidget& widget) override;
    void set_bounds (ModSrcValueWidget& widget, juce::Rectangle<float> area) override;
    juce::String name() const override { return "diode"; }
    IModSrcValueStyle* clone() const override { return new DiodeModSrcValueStyle (*this); }

    NamedColour center_clr { NamedColour::not_set };
    NamedColour center_clr_minus { NamedColour::not_set };
    NamedColour center_clr_plus { NamedColour::not_set };
    NamedColour edge_clr { "shade3" };
    juce::Rectangle<float> diode_area;
    float proportion_along_gradient = 0.8f;
};

/** "default" and "diode"; nothing for any other name. */
std::unique_ptr<IModSrcValueStyle> make_mod_src_value_style (const juce::String& name);

} // namespace tessaron
