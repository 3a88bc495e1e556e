#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/Syncable.h"
#include "ui/framework/kit/ResizableImage.h"
#include "ui/widgets/ValueSyncers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tessaron
{

class ChoiceWidget;

/** How a choice widget is drawn and what a press on it does. */
class IChoiceStyle
{
public:
    virtual ~IChoiceStyle() = default;

    virtual void prepare (ChoiceWidget&) {}
    virtual void paint (juce::Graphics& g, ChoiceWidget& widget) = 0;
    /** Only called while the widget has choices. */
    virtual void mouse_down (juce::Component* root, ChoiceWidget& widget) = 0;
    virtual void set_bounds (ChoiceWidget&, juce::Rectangle<float>) {}
    /** Adds the style's own layout keys to the widget, each bound to a member of the style. */
    virtual void register_params (Layoutable&) {}
    virtual void load_resources() {}
    virtual juce::String name() = 0;
    virtual IChoiceStyle* clone() = 0;
};

/** "default", "arrow" or "qx4"; null for any other name. */
std::shared_ptr<IChoiceStyle> make_choice_style (const juce::String& name);

/** The pop-up of all entries: an entry chosen while the widget lives sets its index. Shown
    through the pages' menu seam when one is set. */
void show_choice_menu (juce::Component* root, ChoiceWidget& widget);

/** Shows one entry of a list (a choice parameter's, or one a page gives it) and lets the user
    pick another; drawing and presses belong to its style. */
class ChoiceWidget : public juce::Component, public Layoutable, public Syncable
{
public:
    explicit ChoiceWidget (PluginUi* editor, std::shared_ptr<IChoiceStyle> initial_style = {});
    ~ChoiceWidget() override;

    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) override;

    int get_index() const;
    /** Bound: the plain value through the syncer, in one gesture. Unbound: the own index. Then
        a repaint and `_on_choice_changed`. */
    void set_index (int i);
    juce::String get_choice_text (int i) const;
    int get_num_choices() const;
    bool has_choices() const;
    /** Unbinds and shows the list from its first entry; neither repaints nor emits. */
    void set_choices (const juce::StringArray& list);
    /** The current entry; "???" while unbound without entries. */
    juce::String get_current_text() const;

    bool is_bound() const { return syncer != nullptr; }
    const juce::StringArray& active_list() const;
    /** as_switch on a kept two-entry choice parameter. */
    bool in_switch_mode() const;
    bool switch_is_on() const;
    /** The text colour of the styles: in switch mode by the switch's state, else text_clr. */
    NamedColour& text_colour();

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void on_params_changed() override;

    std::shared_ptr<IChoiceStyle> style;
    juce::String style_name { "default" };
    NamedColour dot_on_clr { "dot_on_clr" };
    NamedColour dot_off_clr { "dot_off_clr" };
    NamedColour text_clr { "text_normal" };
    NamedColour text_off_clr { "text_off" };
    NamedColour grayout_clr { "grayed_out_label" };
    float text_h = 1.0f;
    float text_w = 1.0f;
    float dot_area_h = 0.2f;
    float dot_size = 0.5f;
    float as_switch = 0.0f;
    std::shared_ptr<PluginParam> param;
    std::shared_ptr<FloatValueSyncer> syncer;
    juce::StringArray own_choices;
    int own_index = 0;
    Signal<> _on_choice_changed { "ChoiceWidget::_on_choice_changed" };

private:
    void on_mouse_press();

    /** The keys the current style registered: they go with it when the style changes. */
    juce::StringArray style_param_names;
};

/** What a screen reader sees of a choice: a toggle whose press steps to the next entry. */
class ChoiceAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ChoiceAccessibilityHandler (ChoiceWidget& widget);

    juce::String getTitle() const override;
    juce::String getDescription() const override;

    /** How many value changes the press announced. */
    int value_changes_posted = 0;

private:
    ChoiceWidget& choice;
};

/** Text with a row of dots below; a left press steps to the next entry, a right press shows the
    menu. */
class DefaultChoiceStyle : public IChoiceStyle
{
public:
    void paint (juce::Graphics& g, ChoiceWidget& widget) override;
    void mouse_down (juce::Component* root, ChoiceWidget& widget) override;
    juce::String name() override { return "default"; }
    IChoiceStyle* clone() override { return new DefaultChoiceStyle (*this); }
};

/** A framed box with a chevron at its left and the text beside it; every press shows the menu. */
class ArrowChoiceStyle : public IChoiceStyle
{
public:
    void paint (juce::Graphics& g, ChoiceWidget& widget) override;
    void mouse_down (juce::Component* root, ChoiceWidget& widget) override;
    void register_params (Layoutable& target) override;
    juce::String name() override { return "arrow"; }
    IChoiceStyle* clone() override { return new ArrowChoiceStyle (*this); }

    float border_thick = 0.05f;
    NamedColour border_clr { NamedColour::not_set };
    float arrow_thick = 0.1f;
    float arrow_h = 1.0f;
    float arrow_w = 1.0f;
    NamedColour arrow_clr { NamedColour::not_set };
    float text_y_offset = 0.02f;
};

/** Like "default", but an entry may show an embedded image (image0 .. image6) in place of its
    text. */
class Qx4ChoiceStyle : public IChoiceStyle
{
public:
    static constexpr int num_images = 7;

    void paint (juce::Graphics& g, ChoiceWidget& widget) override;
    void mouse_down (juce::Component* root, ChoiceWidget& widget) override;
    void set_bounds (ChoiceWidget& widget, juce::Rectangle<float> area) override;
    void register_params (Layoutable& target) override;
    juce::String name() override { return "qx4"; }
    IChoiceStyle* clone() override { return new Qx4ChoiceStyle (*this); }

    /** Loads the images whose names changed and brings every held image to the text area. */
    void refresh_images();

    NamedColour img_clr { NamedColour::not_set };
    juce::Rectangle<float> text_area;
    juce::Rectangle<float> dot_area;
    float img_size = 1.0f;
    std::array<ResizableImage, num_images> images;
    std::array<juce::String, num_images> wanted_names;
    std::array<juce::String, num_images> loaded_names;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    std::array<juce::String, num_images> image_names;
};

} // namespace tessaron
