#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaron::editor_sizing
{

/** The size an editor has before the host has placed it: the layout's own ratio at 800 high, so
    a host that keeps the first size shows it undistorted. */
inline constexpr int initial_width = 1080;
inline constexpr int initial_height = 800;

inline constexpr int max_reference_height = 800;
inline constexpr float min_scale = 0.25f;
inline constexpr int min_width = 150;
inline constexpr int min_height = 400;

/** The unscaled editor height for a monitor: the smaller of 800 and 80 % of its usable height,
    taken in the editor's own units (the usable height divided by the host's content scale). A
    monitor that is unknown or empty gives 800. */
int reference_height (int usable_height, float content_scale = 1.0f);

/** A scale factor kept within 0.25 .. 4 x max_scale_multiple. */
float clamp_scale (float scale, int max_scale_multiple);

/** The first real size of an editor from the scale setting: (int) (reference x scale) high, in
    single precision, and (int) (height x aspect) wide. */
juce::Point<int> scaled_size (int reference, float scale, float aspect_ratio);

/** The size an editor opens at from the stored scale setting: the size for that scale (a
    setting that is not a positive finite number counts as 1), shrunk as a whole to fit the
    monitor's usable area (given in the editor's own units), as a picked scale is. A stored
    scale never opens the editor past the screen; with no known area the scale is only clamped. */
juce::Point<int> opening_size (juce::Rectangle<int> area, int reference, float setting, float aspect_ratio,
                               int max_scale_multiple);

/** The size for a stored height: the width follows from the aspect ratio. */
juce::Point<int> stored_size (int stored_height, float aspect_ratio);

/** The size for a scale picked by the user: reference x the clamped factor, shrunk as a whole
    when it does not fit the area (given in the editor's own units). */
juce::Point<int> fitted_size (juce::Rectangle<int> area, int reference, float factor, float aspect_ratio, int max_scale_multiple);

/** The largest size the editor may be resized to: multiple x the area's width, and multiple x
    its height less 24. */
juce::Point<int> max_size (juce::Rectangle<int> area, int max_scale_multiple);

} // namespace tessaron::editor_sizing
