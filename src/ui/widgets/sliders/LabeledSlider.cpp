/*
 * Combines a slider and a text label into one selectable control whose look comes from named
 * layout parameters and whose value comes from a plugin parameter. The constructor registers
 * addresses inside itself and its two children, so layout values land directly in their fields;
 * on_params_changed() then swaps the slider's style and resized() turns the values into margins.
 * sync() binds the parameter and records the ids by which other code recognises this control as a
 * modulation destination. Membership of the shared "slider" group lasts until a non-modulatable
 * parameter is bound or the control is destroyed.
 */
#include "ui/widgets/sliders/LabeledSlider.h"

#include "ui/framework/PluginUi.h"

namespace tessaron
{

LabeledSlider::LabeledSlider (PluginUi* editor_ui, bool selectable)
    : SelectableLayout<V_Layout> (editor_ui, LayoutMargins {}),
      Syncable (static_cast<Layoutable&> (*this))
{
    slider = std::make_shared<SliderWidget> (editor_ui, nullptr);
    label = std::make_shared<TextLabel> (editor_ui, juce::String());

    add_child (slider.get(), true);
    add_child (label.get(), true);

    // These calls store pointers, many of them into the slider and label objects, so neither child
    // may be replaced by a new object while the parameters are registered.
    add_float_param ("label_h", &label_h);
    add_float_param ("hide_label", &hide_label);
    add_string_param ("style", &style);
    add_string_param ("text_clr", &text_clr.name);
    add_float_param ("ignore_sel", &ignore_sel);
    add_string_param ("name", &caption);
    add_float_param ("text_h", &label->text_h);
    add_float_param ("h_just", &label->h_just);
    add_float_param ("v_just", &label->v_just);
    add_string_param ("label_grayout_clr", &label->gray_out_clr.name);
    add_float_param ("bar_margin_w", &slider->margins.S);
    add_float_param ("bar_margin_h", &slider->margins.V);
    add_float_param ("bar_margin_t", &slider->margins.T);
    add_float_param ("bar_margin_b", &slider->margins.B);
    add_float_param ("pan_like", &slider->pan_like);
    add_float_param ("grab_size", &slider->grab_size);
    add_float_param ("with_frame", &slider->with_frame);
    add_float_param ("reverse_x", &slider->reverse_x);
    add_float_param ("reverse_y", &slider->reverse_y);
    add_float_param ("click_to_value", &slider->click_to_value);
    add_string_param ("grab_clr", &slider->grab_clr.name);
    add_string_param ("slider_back_clr", &slider->slider_back_clr.name);
    add_string_param ("bar_clr", &slider->bar_clr.name);
    add_string_param ("selected_clr", &slider->selected_clr.name);
    add_string_param ("selected_txt_clr", &slider->selected_txt_clr.name);

    if (selectable && editor_ui != nullptr)
    {
        group = editor_ui->get_selection_group ("slider");
        group->add (this);
    }

    // Placeholder until sync() sets the real caption.
    label->set_text ("NOT SYNCED");
    // Screen readers are given the slider, which carries the value, and not the label as a second
    // element.
    label->setAccessible (false);
    slider->setAccessible (true);
}

LabeledSlider::~LabeledSlider()
{
    // Done first, so that the group does not keep a selection pointing at a control that is being
    // destroyed.
    leave_selection_group();
    removeChildComponent (slider.get());
    removeChildComponent (label.get());
}

void LabeledSlider::leave_selection_group()
{
    // Makes a second call harmless: the destructor calls this even when sync() has already left
    // the group or none was joined.
    if (group == nullptr)
        return;

    removeMouseListener (group.get());
    group->_the_selected.set (nullptr);
    group.reset();
}

void LabeledSlider::sync (std::shared_ptr<PluginParam> p, juce::UndoManager* undo_manager)
{
    // Null does not unbind; the control keeps its current parameter. Binding the same parameter
    // again does nothing.
    if (p == nullptr || p == param)
        return;

    // ATVSyncer takes its destination from the selection, so a parameter that cannot be modulated
    // must not stay selectable. A later sync() does not rejoin the group.
    if (! p->def.modulatable)
        leave_selection_group();

    slider->sync (p, undo_manager);

    param = p;
    synced_param = p;
    param_type_id = p->value->type_id;
    param_object_id = p->value->object_id;

    // Comes after param_type_id is set, because caption_text() falls back to that type's short
    // name.
    label->set_text (caption_text());

    if (p->def.description.isNotEmpty())
        set_tooltip (p->def.description);

    // Fills only an empty title; one that is already set is kept.
    if (title.isEmpty() && p->def.short_name.isNotEmpty())
        set_title (p->def.short_name);
}

// A caption from the layout's "name" parameter wins, then the bound type's short name; before any
// binding the result is empty.
juce::String LabeledSlider::caption_text() const
{
    if (caption.isNotEmpty())
        return caption;
    return param_type_id.isNotEmpty() ? get_param_def (param_type_id).short_name : juce::String();
}

void LabeledSlider::on_params_changed()
{
    // Compared by name, so unrelated parameter changes do not rebuild the style. If
    // make_slider_style() returns null, the old style and its parameters stay in place.
    if (style.isNotEmpty() && (slider->style == nullptr || slider->style->name() != style))
    {
        if (auto* made = make_slider_style (style))
        {
            // The old style's names point into the old style: they go with it.
            for (const auto& name : style_param_names)
            {
                float_params.remove (name);
                string_params.remove (name);
            }
            style_param_names.clear();

            slider->set_style (made);
            made->prepare (*slider);

            // The style does not report which names it adds, so they are found by comparing the
            // maps before and after. The snapshot must follow the removal above: if old and new
            // style both register "gap", it is then missing here and gets listed again for the
            // next swap.
            juce::StringArray before;
            for (juce::HashMap<juce::String, float*>::Iterator it (float_params); it.next();)
                before.add (it.getKey());
            for (juce::HashMap<juce::String, juce::String*>::Iterator it (string_params); it.next();)
                before.add (it.getKey());

            made->register_params (*this);

            // Names that were registered before the style are left out, so the next swap does not
            // remove the control's own parameters.
            for (juce::HashMap<juce::String, float*>::Iterator it (float_params); it.next();)
                if (! before.contains (it.getKey()))
                    style_param_names.add (it.getKey());
            for (juce::HashMap<juce::String, juce::String*>::Iterator it (string_params); it.next();)
                if (! before.contains (it.getKey()))
                    style_param_names.add (it.getKey());
        }
    }

    if (slider->style != nullptr)
        slider->style->load_resources();

    slider->set_tooltip (get_tooltip());
    label->set_tooltip (get_tooltip());
}

void LabeledSlider::update_accessibility()
{
    slider->set_tooltip (get_tooltip());
    label->set_tooltip (get_tooltip());
    // The inner slider is the accessible element, so it needs the title as well.
    slider->setTitle (get_title());
}

void LabeledSlider::on_selection_changed (bool now_selected)
{
    slider->selected = now_selected;

    NamedColour colour = text_clr;

    // ignore_sel comes first and gives the bar colour whether selected or not. The selected colour
    // applies only without a greyed-out ancestor; text_clr covers the rest.
    if (ignore_sel >= 0.5f)
        colour = slider->bar_clr;
    else if (now_selected && ! find_greyed_out_ancestor())
        colour = slider->selected_txt_clr;

    if (colour.name != label->text_clr.name)
        label->set_text_colour (colour);

    repaint();
}

void LabeledSlider::mouseDown (const juce::MouseEvent& e)
{
    if (editor != nullptr)
        editor->on_slider_mouse_down (this, e);
}

void LabeledSlider::mouseUp (const juce::MouseEvent& e)
{
    if (editor != nullptr)
        editor->on_slider_mouse_up (this, e);
}

void LabeledSlider::resized()
{
    label->set_text_colour (ignore_sel < 0.5f ? text_clr : slider->bar_clr);

    if (hide_label == 1.0f)
    {
        label->margins.W = label->margins.H = 0.0f;
        slider->margins.W = slider->margins.H = 1.0f;
        label->setVisible (false);
    }
    else
    {
        // The two heights share the whole: label_h = 0.25 leaves 0.75 for the slider. They are set
        // before the base class's resized(), which does the layout.
        label->margins.H = label_h;
        slider->margins.H = 1.0f - label_h;
        label->setVisible (true);
    }

    SelectableLayout<V_Layout>::resized();

    const bool bar = style == "bar";

    if (slider->style != nullptr && slider->style->vertical)
    {
        if (bar)
            label->h_just = 0.0f;
        label->margins.S = 0.0f;
    }
    else
    {
        if (bar)
            label->h_just = -1.0f;
        label->margins.S = slider->margins.S;
    }
}

std::unique_ptr<juce::AccessibilityHandler> LabeledSlider::createAccessibilityHandler()
{
    // Gives a role but no value interface; the value is read from the inner slider.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider);
}

} // namespace tessaron
