// The FILTER tab of the shipped editor: each dial's caption sits right under its dial.

#include "EditorPagesFixture.h"

#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{
namespace
{

struct FilterCaptions : test::EditorPages
{
};

// How far a caption's text lies below its dial's drawn disc, in parts of the disc's diameter: the
// style draws the dial as the largest square centred in the slider's area, the label writes its
// text centred in its own.
TEST_F (FilterCaptions, EachDialsCaptionSitsRightUnderItsDial)
{
    click ("fil_btn_click");
    keep_screen ("filter_captions");
    for (const auto* id : { "fil_res_amount", "fil_res_gain", "fil_res_reso", "fil_res_trans", "fil_cutoff_a", "fil_resonance_a",
                            "fil_cutoff_b", "fil_drive", "fil_inharm", "fil_chainsaw", "fil_drive_two" })
    {
        auto* s = dynamic_cast<LabeledSlider*> (widget (id));
        ASSERT_NE (s, nullptr) << id;
        const auto dial = editor->getLocalArea (s->slider.get(), s->slider->getLocalBounds()).toFloat();
        const auto caption = editor->getLocalArea (s->label.get(), s->label->getLocalBounds()).toFloat();
        const float side = std::min (dial.getWidth(), dial.getHeight());
        ASSERT_GT (side, 4.0f) << id;
        const float disc_bottom = dial.getCentreY() + side / 2.0f;
        const float font = s->label->getFont().getHeight();
        const float text_top = caption.getCentreY() - font / 2.0f;
        const float gap = (text_top - disc_bottom) / side;
        EXPECT_LT (gap, 0.35f) << id << ": the caption's text starts " << (text_top - disc_bottom) << " px under a disc of "
                               << side << " px";
    }
}

} // namespace
} // namespace tessaron
