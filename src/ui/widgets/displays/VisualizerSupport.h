#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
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

/** The scan trails' intensity steps: a voice of level 0..1 is drawn with step
    round ((steps - 1) x level), and step k at opacity (k / steps)^1.5. */
constexpr int scan_dot_steps = 32;
inline int scan_dot_step (float level, int steps = scan_dot_steps)
{
    return juce::roundToInt ((float) (steps - 1) * juce::jlimit (0.0f, 1.0f, level));
}
inline float scan_dot_opacity (int k, int steps = scan_dot_steps)
{
    return steps > 0 ? std::pow (juce::jlimit (0.0f, 1.0f, (float) k / (float) steps), 1.5f) : 1.0f;
}
/** The centre colour of a trail's dot at step k: from the silent colour (quiet) to the loud one. */
inline juce::Colour scan_dot_colour (juce::Colour loud, juce::Colour silent, int k, int steps = scan_dot_steps)
{
    return silent.interpolatedWith (loud, scan_dot_opacity (k, steps));
}

} // namespace tessaron
