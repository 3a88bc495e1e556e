// The main envelope's six dials on the shipped editor: each ring stands apart from the next.

#include "ui/pages/EditorPagesFixture.h"

#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"

namespace tessaron
{
namespace
{

struct EnvelopeRings : test::EditorPages
{
};

// The dial style draws its ring in the largest square centred in the slider's area, shrunk by
// half the grab size; the gap between two rings is what lies between those discs.
TEST_F (EnvelopeRings, TheSixRingsOfTheMainEnvelopeStandApart)
{
    keep_screen ("envelope_rings");
    const char* const ids[] = { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };
    juce::Point<float> previous_centre;
    float previous_radius = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        auto* s = dynamic_cast<LabeledSlider*> (widget (ids[i]));
        ASSERT_NE (s, nullptr) << ids[i];
        const auto area = editor->getLocalArea (s->slider.get(), s->slider->getLocalBounds()).toFloat();
        const float radius = std::min (area.getWidth(), area.getHeight()) * (1.0f - s->slider->grab_size * 0.5f) / 2.0f;
        const auto centre = area.getCentre();
        if (i > 0)
        {
            EXPECT_GE (centre.getDistanceFrom (previous_centre) - radius - previous_radius, 3.0f)
                << ids[i - 1] << " and " << ids[i] << " rings of " << radius << " px";
        }
        previous_centre = centre;
        previous_radius = radius;
    }
}

} // namespace
} // namespace tessaron
