#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class PluginParam;
class PluginUi;

/** The parameter of that id in the model of the editor's processor; empty without one. */
std::shared_ptr<PluginParam> find_editor_param (PluginUi* editor, const juce::String& param_id);

/** The parameter's plain value (without modulation); 0 for an empty pointer. */
float plain_value (const std::shared_ptr<PluginParam>& param);
/** The plain value with the voice-independent modulation; 0 for an empty pointer. */
float modulated_value (const std::shared_ptr<PluginParam>& param);

/** True while the OpenGL master layout above the component draws with OpenGL. */
bool opengl_active_above (const juce::Component& component);

/** Whether the vibe tint is on (its normalised value above 0.5). */
bool vibe_is_on (const std::shared_ptr<PluginParam>& vibe_on);
/** The tint colour's name of the vibe mode: the entry of the names at the mode's plain value,
    truncated; empty for a mode outside 0..3. */
juce::String vibe_tint_name (const std::shared_ptr<PluginParam>& vibe_mode, const juce::StringArray& tint_names);

} // namespace tessaron
