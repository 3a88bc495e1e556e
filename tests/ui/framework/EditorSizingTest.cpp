/*
 * Checks the arithmetic that turns a monitor's usable area, a content scale and a user scale into
 * an editor size. A reference height is worked out first and handed to the sizing functions, which
 * multiply it by the scale, derive the width from the ratio 1.35 and keep the result on the
 * monitor. A table drives the main test; the later ones pin the limits, the rounding and the popup
 * font height.
 */
#include "ui/framework/EditorSizing.h"
#include "ui/framework/kit/LookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron
{
namespace
{

using namespace editor_sizing;

// The rows are filled by position, so the order of the fields has to match the initialisers in the
// table below.
struct SizingCase
{
    const char* name;
    // Left empty for an unknown monitor, which must still give the full 800 reference.
    juce::Rectangle<int> usable; // the monitor's usable area, in device pixels
    float content_scale;         // the host's content scale
    float setting;               // DEFAULT_UI_SCALE, or the factor of a scale menu item
    bool fitted;                 // picked from the scale menu, else the stored setting as an editor opens
    // Four fifths of the usable height in editor units, at most 800: 1440 device pixels at content
    // scale 2 are 720 units, which gives 576.
    int reference;               // expected reference height
    // The width is cut to a whole number, not rounded: 576 x 1.35 = 777.6 gives 777.
    juce::Point<int> size;       // expected editor size, in the editor's units
};

// Where a scaled size is too big, the tighter side decides. Setting 2.67 asks for a height of 2136
// on 1200 x 1080; the full 1080 would need a width of 1458, so the width stays 1200 and the height
// becomes 888.
const SizingCase cases[] {
    { "1000 high, default scale", { 0, 0, 1600, 1000 }, 1.0f, 1.0f, false, 800, { 1080, 800 } },
    { "900 high, scale 1.3 fits the 900", { 0, 0, 1600, 900 }, 1.0f, 1.3f, false, 720, { 1215, 900 } },
    { "1920 x 1040, menu 1.3 needs no fit", { 0, 0, 1920, 1040 }, 1.0f, 1.3f, true, 800, { 1404, 1040 } },
    { "menu 0.1 clamps to 0.25", { 0, 0, 1920, 1040 }, 1.0f, 0.1f, true, 800, { 270, 200 } },
    { "menu 20 clamps to 8, then fits", { 0, 0, 1920, 1040 }, 1.0f, 20.0f, true, 800, { 1404, 1040 } },
    { "setting 20 fits the monitor", { 0, 0, 1920, 1040 }, 1.0f, 20.0f, false, 800, { 1404, 1040 } },
    { "setting 20 at content scale 2 fits the monitor", { 0, 0, 3840, 2160 }, 2.0f, 20.0f, false, 800, { 1458, 1080 } },
    { "setting 2.67 on a wide short monitor fits its width", { 0, 0, 1200, 1080 }, 1.0f, 2.67f, false, 800, { 1200, 888 } },
    { "setting not a number opens at 1",
      { 0, 0, 1920, 1040 },
      1.0f,
      std::numeric_limits<float>::quiet_NaN(),
      false,
      800,
      { 1080, 800 } },
    { "setting infinite opens at 1",
      { 0, 0, 1920, 1040 },
      1.0f,
      std::numeric_limits<float>::infinity(),
      false,
      800,
      { 1080, 800 } },
    { "setting 0 opens at 1", { 0, 0, 1920, 1040 }, 1.0f, 0.0f, false, 800, { 1080, 800 } },
    { "setting 0.1 opens at 0.25", { 0, 0, 1920, 1040 }, 1.0f, 0.1f, false, 800, { 270, 200 } },
    { "Xvfb 1920 x 1080", { 0, 0, 1920, 1080 }, 1.0f, 1.0f, false, 800, { 1080, 800 } },
    { "content scale 2 on 3840 x 2160", { 0, 0, 3840, 2160 }, 2.0f, 1.0f, false, 800, { 1080, 800 } },
    { "content scale 2 on 2560 x 1440", { 0, 0, 2560, 1440 }, 2.0f, 1.0f, false, 576, { 777, 576 } },
    { "unknown monitor falls back to 800", {}, 1.0f, 1.0f, false, 800, { 1080, 800 } },
    { "unknown content scale is 1", { 0, 0, 1600, 1000 }, 0.0f, 1.0f, false, 800, { 1080, 800 } },
};

TEST (EditorSizing, ReferenceHeightAndSizeFollowTheMonitorScaleAndRatio)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Takes device pixels together with the content scale, whereas the sizing calls below take
        // an area already converted to units.
        const int reference = reference_height (c.usable.getHeight(), c.content_scale);
        EXPECT_EQ (reference, c.reference);

        // A content scale of 0 counts as 1 here, which also avoids dividing by zero.
        const auto units = (c.usable.toFloat() / (c.content_scale > 0.0f ? c.content_scale : 1.0f)).toNearestInt();
        const auto size = c.fitted ? fitted_size (units, reference, c.setting, 1.35f, 2)
                                   : opening_size (units, reference, c.setting, 1.35f, 2);
        EXPECT_EQ (size, c.size);
    }
}

TEST (EditorSizing, AtContentScaleTwoTheWindowKeepsWithinTheScreen)
{
    // The editor's units times the host's scale are the window's device pixels.
    const auto big = scaled_size (reference_height (2160, 2.0f), 1.0f, 1.35f) * 2;
    EXPECT_EQ (big, juce::Point<int> (2160, 1600));

    const auto small = scaled_size (reference_height (1440, 2.0f), 1.0f, 1.35f) * 2;
    // The bound is met exactly: 576 units x 2 = 1152 = 1440 x 0.8.
    EXPECT_LE (small.y, (int) (1440 * 0.8));
}

TEST (EditorSizing, TheFirstSizeHasTheLayoutsRatio)
{
    EXPECT_NEAR ((float) initial_width / (float) initial_height, 1.35f, 0.001f);
}

TEST (EditorSizing, StoredHeightAndLimits)
{
    // 935 x 1.35 = 1262.25, cut to 1262.
    EXPECT_EQ (stored_size (935, 1.35f), juce::Point<int> (1262, 935));
    // 720 x 1.3 in single precision is just below 936.
    EXPECT_EQ (scaled_size (720, 1.3f, 1.35f), juce::Point<int> (1262, 935));
    EXPECT_EQ (max_size ({ 0, 0, 1920, 1040 }, 2), juce::Point<int> (3840, 2056));
    EXPECT_EQ (clamp_scale (0.1f, 2), 0.25f);
    EXPECT_EQ (clamp_scale (20.0f, 2), 8.0f);
}

TEST (EditorSizing, PopupFontHeightFollowsTheEditorHeight)
{
    // A fortieth of the editor height, held between 14 and 40: 800 gives 20, while 400 would give
    // 10 and is raised to 14.
    const std::pair<int, float> table[] { { 400, 14.0f }, { 560, 14.0f }, { 800, 20.0f }, { 1600, 40.0f }, { 2400, 40.0f } };

    for (const auto& [height, font] : table)
        EXPECT_EQ (popup_font_height_for_editor (height), font) << height;
}

} // namespace
} // namespace tessaron
