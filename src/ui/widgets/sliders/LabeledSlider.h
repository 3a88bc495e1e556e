#pragma once

#include "ui/framework/layout/SelectableLayout.h"
#include "ui/framework/Syncable.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "ui/widgets/TextLabel.h"

#include <functional>
#include <memory>

namespace tessaron
{

/** A knob or bar with its caption below, bound together to one parameter. Selectable ones join
    the editor's "slider" selection group; a parameter that cannot be modulated takes them out. */
class LabeledSlider : public SelectableLayout<V_Layout>, public Syncable
{
public:
    LabeledSlider (PluginUi* editor, bool selectable);
    ~LabeledSlider() override;

    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) override;

    void on_params_changed() override;
    void update_accessibility() override;
    void on_selection_changed (bool now_selected) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::shared_ptr<SliderWidget> slider;
    std::shared_ptr<TextLabel> label;
    float label_h = 0.3f;
    float hide_label = 0.0f;
    juce::String style;
    /** The caption the layout gives in place of the parameter's short name ("name"). */
    juce::String caption;
    juce::String caption_text() const;
    NamedColour text_clr { "slider_normal_text" };
    float ignore_sel = 0.0f;
    std::shared_ptr<PluginParam> param;
    juce::String param_type_id;
    juce::String param_object_id;

private:
    void leave_selection_group();

    std::shared_ptr<SelectionGroup> group;
    juce::StringArray style_param_names;
};

} // namespace tessaron
