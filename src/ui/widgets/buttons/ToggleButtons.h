#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/ValueSyncers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

/** A filled disc inside a ring; unset colours fall back along a fixed chain. */
class PointToggleButton : public juce::ToggleButton, public Layoutable, public SyncableButton
{
public:
    explicit PointToggleButton (PluginUi* editor);
    ~PointToggleButton() override;

    /** Gives every unset colour its fallback (a copy of another colour, name included). */
    void fill_unset_colours();
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float point_size = 1.0f;
    float ring_thick = 1.0f;
    NamedColour on_clr;
    NamedColour off_clr;
    NamedColour ring_on_clr;
    NamedColour ring_off_clr;
    NamedColour point_on_clr;
    NamedColour point_off_clr;
};

/** An image action button that a click toggles, with an optional border in its overlay colour. */
class ImageToggleButton : public ImageActionButton
{
public:
    ImageToggleButton (PluginUi* editor, juce::Image image, juce::Image on_image, float opacity_normal, float opacity_over,
                       float opacity_down);

    void paint (juce::Graphics& g) override;

    float border_strength = 0.0f;
};

/** One vector icon while on and another while off, recoloured per state; without an off icon
    the SVG action button's own state images. */
class SvgToggleButton : public SvgActionButton
{
public:
    SvgToggleButton (PluginUi* editor, std::shared_ptr<juce::Drawable> on_icon, std::shared_ptr<juce::Drawable> off_icon);
    /** The built-in power icon, no off icon. */
    explicit SvgToggleButton (PluginUi* editor);

    void update_images() override;
    /** A click that changed the toggle state (by the mouse, the keyboard or a notifying set). */
    void clicked() override;

    std::shared_ptr<juce::Drawable> off_icon;
    Signal<bool> on_toggle_changed { "SvgToggleButton::on_toggle_changed" };
};

/** The power switch of the kits: the built-in power icon. */
class PowerButton : public SvgToggleButton
{
public:
    explicit PowerButton (PluginUi* editor)
        : SvgToggleButton (editor)
    {
    }
};

/** The power icon: a white ring and disc in a 100 x 100 view box. */
std::shared_ptr<juce::Drawable> make_power_icon();

/** A small square, filled while on and outlined while off, with a text to its right. */
class SquarePowerButton : public TextToggleButton
{
public:
    explicit SquarePowerButton (PluginUi* editor);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** The square's side as a part of the smaller side. */
    float square_size = 0.7f;
    float text_y_offset = 0.2f;
};

/** Two vertical bars that blink while on. */
class PauseToggleButton : public juce::ToggleButton, public Layoutable, public SyncableButton, public TickedTimer
{
public:
    explicit PauseToggleButton (PluginUi* editor);
    ~PauseToggleButton() override;

    /** Binds without touching the blinking. */
    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) override;
    void timerCallback() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    juce::Colour current_colour (bool highlighted);

    Signal<bool> _on_state_changed { "PauseToggleButton::_on_state_changed" };
    bool blink_phase = false;
    int tick_counter = 0;
    int timer_rate = 16;
    int blink_period = 8;
    float block_w = 0.4f;
    NamedColour on_clr { "pause_toggle_on" };
    NamedColour blink_on_clr { "pause_toggle_blink_on" };
    NamedColour blink_off_clr { "pause_toggle_blink_off" };

protected:
    void clicked() override;

private:
    void start_blinking();

    bool binding = false;
};

} // namespace tessaron
