/*
 * Looks up plugin parameters and reads their values for the display widgets, giving an empty
 * pointer, 0 or false where something is absent. A widget can thus keep an empty pointer and pass
 * it to the readers unchecked.
 */
#include "ui/widgets/displays/VisualizerSupport.h"

#include "model/Model.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/gl/OGL_Layout.h"

#include <cmath>

namespace tessaron
{

std::shared_ptr<PluginParam> find_editor_param (PluginUi* editor, const juce::String& param_id)
{
    if (editor == nullptr || editor->plugin_processor == nullptr)
        return {};

    auto model = editor->plugin_processor->get_model();
    return model != nullptr ? model->get_param (param_id) : nullptr;
}

float plain_value (const std::shared_ptr<PluginParam>& param)
{
    return param != nullptr ? param->to_real (param->get_value01()) : 0.0f;
}

float modulated_value (const std::shared_ptr<PluginParam>& param)
{
    return param != nullptr ? param->get_modulated_value() : 0.0f;
}

bool opengl_active_above (const juce::Component& component)
{
    // The nearest OGL_Layout ancestor decides; a component without one, or not yet added to a
    // parent, gets false.
    for (auto* p = component.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* layout = dynamic_cast<const OGL_Layout*> (p))
            return layout->is_gl_active();

    return false;
}

bool vibe_is_on (const std::shared_ptr<PluginParam>& vibe_on)
{
    return vibe_on != nullptr && vibe_on->get_value01() > 0.5f;
}

juce::String vibe_tint_name (const std::shared_ptr<PluginParam>& vibe_mode, const juce::StringArray& tint_names)
{
    const float mode = plain_value (vibe_mode);
    // Checked before the cast, as converting NaN or a huge float to int is undefined. A mode of
    // 3.7 passes and picks entry 3.
    if (! std::isfinite (mode) || mode < 0.0f || mode >= 4.0f)
        return {};

    return tint_names[(int) mode];
}

} // namespace tessaron
