#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/ValueSyncers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include <memory>

namespace tessaron
{

/** The feedback colour of hover and press: juce's brighter by 0.4. */
inline juce::Colour brighter (juce::Colour c)
{
    return c.brighter (0.4f);
}

/** A clickable SVG symbol, recoloured per state: white in the data becomes the state's colour. */
class SvgActionButton : public juce::DrawableButton, public Layoutable, public SyncableButton
{
public:
    SvgActionButton (PluginUi* editor, const void* svg_data, size_t svg_size);
    SvgActionButton (PluginUi* editor, std::shared_ptr<juce::Drawable> symbol);
    ~SvgActionButton() override;

    /** Installs the state images; the symbol without data stays empty. */
    virtual void update_images();

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    /** A click by code, key or screen reader: the observer's press first, so page handlers run. */
    void triggerClick() override;
    juce::String get_tooltip() override;

    NamedColour on_clr { "symb_on" };
    NamedColour off_clr { "symb_off" };
    NamedColour disabled_clr { "symb_disabled" };
    juce::String tooltip_off;
    std::shared_ptr<juce::Drawable> drawable;

    Signal<bool, const juce::MouseEvent&> on_click { "SvgActionButton::on_click" };
    Signal<bool> after_click { "SvgActionButton::after_click" };
    Signal<bool> on_toggle_state_change { "SvgActionButton::on_toggle_state_change" };

protected:
    /** A copy of the drawable with white replaced by the colour. */
    static std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& source, juce::Colour colour);

private:
    void init();
    bool updating = false;
    // The colours the images were last made in on a resize: a new size alone needs none made.
    std::array<juce::Colour, 3> images_made_in {};
    bool images_made = false;
};

/** A bitmap button with an overlay colour and an opacity per state; a second image may show
    while its toggle state is on. */
class ImageActionButton : public juce::ImageButton, public Layoutable, public SyncableButton
{
public:
    ImageActionButton (PluginUi* editor, juce::Image image, float opacity_normal, float opacity_over, float opacity_down);
    ImageActionButton (PluginUi* editor, juce::Image image, juce::Image on_image, float opacity_normal, float opacity_over,
                       float opacity_down);
    ~ImageActionButton() override;

    /** Picks image and overlay; hands them to the button only when something changed. */
    void update();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void triggerClick() override;
    juce::String get_tooltip() override;

    /** The overlay the current state asks for. */
    juce::Colour current_overlay();

    juce::Image image;
    juce::Image on_image;
    float opacity_normal = 1.0f;
    float opacity_over = 1.0f;
    float opacity_down = 1.0f;
    NamedColour on_clr { "invisible" };
    NamedColour off_clr { "invisible" };
    NamedColour hoover_clr { "invisible" };
    NamedColour hoover_off_clr { "invisible" };
    juce::String tooltip_off;
    juce::Colour last_overlay { 0 };

private:
    void register_common();

    juce::Image last_image;
    float last_opacities[3] = { -1.0f, -1.0f, -1.0f };
};

/** A text on a background that does something when clicked. */
class TextActionButton : public juce::TextButton, public Layoutable, public SyncableButton
{
public:
    TextActionButton (PluginUi* editor, const juce::String& text);
    ~TextActionButton() override;

    void set_text (const juce::String& new_text);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void triggerClick() override;
    bool allows_parent_drag() override { return false; }

    juce::String text;
    float text_h = 0.9f;
    float draw_border = 0.0f;
    float border_strength = 3.0f;
    NamedColour text_clr { "text_normal" };
    NamedColour disabled_clr { "text_disabled" };
    NamedColour back_clr { "invisible" };
};

/** The drawn symbol buttons: nothing at all while disabled. */
class SymbolActionButton : public juce::TextButton, public Layoutable, public SyncableButton
{
public:
    explicit SymbolActionButton (PluginUi* editor);
    ~SymbolActionButton() override;

    void triggerClick() override;
    bool allows_parent_drag() override { return false; }

protected:
    /** The pressed, else hovered, else normal colour. */
    static juce::Colour state_colour (NamedColour& normal, NamedColour& hovered, NamedColour& pressed, bool highlighted,
                                      bool down);
};

/** A left chevron. */
class PrevActionButton : public SymbolActionButton
{
public:
    explicit PrevActionButton (PluginUi* editor);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    virtual juce::Path make_arrow_path (juce::Rectangle<float> area, float thickness);

    float h_just = 0.0f;
    float v_just = 0.0f;
    float thick = 20.0f;
    NamedColour active_clr { "not_set_clr" };
    NamedColour hover_clr { "not_set_clr" };
    NamedColour clicked_clr { "not_set_clr" };
};

/** A right chevron. */
class NextActionButton : public PrevActionButton
{
public:
    explicit NextActionButton (PluginUi* editor)
        : PrevActionButton (editor)
    {
    }

    juce::Path make_arrow_path (juce::Rectangle<float> area, float thickness) override;
};

/** A diagonal cross. */
class RemoveActionButton : public SymbolActionButton
{
public:
    explicit RemoveActionButton (PluginUi* editor);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float h_just = 0.0f;
    float v_just = 0.0f;
    float thick = 20.0f;
    NamedColour cross_clr { "remove_cross_active" };
    NamedColour hoovered_clr { "remove_cross_hoovered" };
    NamedColour clicked_clr { "remove_cross_clicked" };
};

/** Three horizontal bars in the centred square. */
class BurgerMenuButton : public SymbolActionButton
{
public:
    explicit BurgerMenuButton (PluginUi* editor);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    NamedColour normal_clr { "burger_normal" };
    NamedColour hoovered_clr { "burger_hoovered" };
    NamedColour clicked_clr { "burger_clicked" };
};

/** The square the symbol buttons draw in, as floats. */
juce::Rectangle<float> symbol_square (const juce::Component& button, float h_just, float v_just);

} // namespace tessaron
