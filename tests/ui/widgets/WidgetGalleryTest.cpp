/*
 * Builds a set of widgets from a layout text, then checks how they paint and how they stand
 * extreme settings. The fixture parses colours, fills a kit with named widgets and then runs the
 * layout reader, in that order, since the layout refers to the kit's names. One test lays the
 * widgets out in a window, paints them into an image and counts pixels of known shades in each
 * widget's area. The other writes extreme numbers straight into the widgets' float attributes and
 * requires layout, painting and input handling to finish in time.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/widgets/displays/LooperMatrix.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/SimpleListBox.h"
#include "ui/widgets/TextEdit.h"

#include <chrono>
#include <memory>

namespace tessaron
{
namespace
{

using test::count_shade;
using test::mouse_at;
using test::paint_of;

const juce::Colour gallery_back (0xff102030);
const juce::Colour gallery_unfocused_text (0xff505050); // shade5
const juce::Colour gallery_focused_text (0xff909090);   // shade9
// This and highlight repeat the shade6 and lb_select_clr values that the fixture parses, so both
// places have to change together.
const juce::Colour row_text (0xff606060);               // shade6
const juce::Colour highlight (0xffffc000);              // lb_select_clr
const juce::Colour own_row (0xff00ffff);
const juce::Colour gallery_frame (0xffff8000); // acc_2
const juce::Colour gallery_lit (0xff00c000);   // green
const juce::Colour gallery_unlit (0xff404040); // shade4

// Keeps a parameter's value in memory. Neither setter clamps, so a widget that writes outside 0 to
// 1 is not corrected here.
struct Value : FloatValue
{
    float get_value() override { return range.convertFrom0to1 (v01); }
    float get_default_value01() override { return 0.0f; }
    void set_value01 (float v) override { v01 = v; }
    void begin_gesture() override {}
    void end_gesture() override {}
    void set_value01_now (float v) override { v01 = v; }
    const juce::NormalisableRange<float>& get_range() override { return range; }
    juce::NormalisableRange<float> range { 0.0f, 15.0f, 1.0f };
    // 12 of 15 steps: get_value gives 12, the index of "4" in the choices of size_param.
    float v01 = 12.0f / 15.0f;
};

// Makes a fresh Value on each call, so the two step size widgets do not move each other.
std::shared_ptr<PluginParam> size_param()
{
    ParamDef def;
    def.id = "seq_mod_size_pitch";
    def.choices = { "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1" };
    return std::make_shared<PluginParam> (def, std::make_shared<Value>(), 1);
}

/** A kit with the widgets of a sequencer, an envelope page and a looper panel, placed by a layout
    text as the pages will place them. */
struct KeyboardFocusGallery : test::EditorFixture
{
    KeyboardFocusGallery()
    {
        const juce::String text ("shade6 = 0xff606060\n"
                                 "lb_select_clr = 0xffffc000\n"
                                 "lb_hoover_clr = 0xff303030\n");
        // The true makes this stream copy its data. The layout stream below reads its string in
        // place, so that string must outlive it.
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);

        kit = std::make_unique<UiKit> ("gallery");
        kit->add_component ("gallery", root = new test::Box (editor.get()), true);
        kit->add_component ("dests", dests = new SimpleListBox (editor.get()), true);
        kit->add_component ("size_circle", circle = new SequencerStepSizeWidget (editor.get(), size_param()), true);
        kit->add_component ("size_rect", rect = new SequencerStepSizeWidget (editor.get(), size_param()), true);
        kit->add_component ("matrix",
                            matrix = new LooperMatrix (editor.get(), [] (int) { return juce::Array<int> { 2, -1, 0, 5, 5, 1 }; }),
                            true);

        const std::string layout =
            "NL=gallery\n"
            "    VL\n"
            "        HL H=1\n"
            "            TextEdit = notes_plain text_h=0.25 A=0.05\n"
            "            TextEdit = notes_focused text_h=0.25 A=0.05\n"
            "        HL H=1\n"
            "            dests n_rows=5 A=0.05\n"
            "            size_circle border_thick=0.05 border_style=\"circle\" border_clr=\"acc_2\" text_height=0.5 "
            "text_h_just=0\n"
            "            size_rect border_thick=2 border_style=\"rect\" border_clr=\"acc_2\" text_height=0.1 text_h_just=0\n"
            "            matrix A=0.05\n";
        juce::MemoryInputStream input (layout.data(), layout.size(), false);
        editor->layout_reader->lines = LayoutReader::read_description (input);
        editor->layout_reader->build_kit (*kit);

        // The text boxes are not added by hand; they come from the layout. The cast gives null if
        // one is absent or of another type, which the tests assert on before use.
        plain = dynamic_cast<TextEdit*> (kit->find_component ("notes_plain"));
        focused = dynamic_cast<TextEdit*> (kit->find_component ("notes_focused"));
    }

    // Destroyed before the base fixture's members, so the widgets go while their editor still
    // exists.
    std::unique_ptr<UiKit> kit;
    test::Box* root = nullptr;
    SimpleListBox* dests = nullptr;
    SequencerStepSizeWidget *circle = nullptr, *rect = nullptr;
    LooperMatrix* matrix = nullptr;
    TextEdit *plain = nullptr, *focused = nullptr;
};

TEST_F (KeyboardFocusGallery, TheKitPaintsEveryWidgetInItsPlace)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (focused, nullptr);

    test::TestWindow window (600, 300);
    window.addAndMakeVisible (root);
    root->setBounds (window.getLocalBounds());
    ASSERT_EQ (root->getNumChildComponents(), 1);
    auto* rows = root->getChildComponent (0);
    // The layout's top container is sized by hand, and relayout then places what is inside it. The
    // areas measured later depend on this.
    rows->setBounds (root->getLocalBounds());
    ASSERT_NE (as_layoutable (rows), nullptr);
    as_layoutable (rows)->relayout();

    plain->setText ("notes\nkept");
    focused->setText ("being\nedited");
    dests->set_items ({ "FILTER CUTOFF", "OSC 1 PITCH", "DELAY MIX WITH A LONG NAME", "DRIVE" });
    dests->set_highlighted_row (1);
    dests->set_row_colour (3, own_row.getARGB());
    // Called by hand so that the matrix updates without waiting for its timer.
    matrix->timerCallback();
    // Focus can be taken only by a component showing in a window. The two text boxes must differ
    // in it, as their shades are compared below.
    focused->grabKeyboardFocus();
    ASSERT_TRUE (focused->has_focus);

    // Same size as the window, so positions in root are pixel positions in the image.
    juce::Image image (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (gallery_back);
        root->paintEntireComponent (g, false);
    }
    test::keep_artefact (image, "entry_list_sequencer_gallery");

    auto area_of = [&] (juce::Component* c) { return root->getLocalArea (c->getParentComponent(), c->getBounds()); };

    // Trimming 4 pixels keeps the box's edge out of the count. The zero counts prove that neither
    // box uses the other's shade.
    EXPECT_GT (count_shade (image, gallery_unfocused_text, area_of (plain).reduced (4)), 20);
    EXPECT_EQ (count_shade (image, gallery_focused_text, area_of (plain).reduced (4)), 0);
    EXPECT_GT (count_shade (image, gallery_focused_text, area_of (focused).reduced (4)), 20);
    EXPECT_EQ (count_shade (image, gallery_unfocused_text, area_of (focused).reduced (4)), 0);

    const auto list = area_of (dests);
    EXPECT_GT (count_shade (image, highlight, list), 10) << "the highlighted row";
    EXPECT_GT (count_shade (image, own_row, list), 10) << "the coloured row";
    EXPECT_GT (count_shade (image, row_text, list), 10);

    EXPECT_GT (count_shade (image, gallery_frame, area_of (circle)), 20) << "the circle frame";
    EXPECT_GT (count_shade (image, gallery_frame, area_of (rect)), 20) << "the rectangle frame";
    EXPECT_GT (count_shade (image, gallery_unlit, area_of (circle)), 10) << "the size's number";

    const auto dots = area_of (matrix);
    EXPECT_GT (count_shade (image, gallery_lit, dots), 5 * 4);
    EXPECT_GT (count_shade (image, gallery_unlit, dots), 30 * 4);

    // The local window dies before the fixture's kit, so root is detached while both exist.
    root->getParentComponent()->removeChildComponent (root);
}

TEST_F (KeyboardFocusGallery, AnyNumberInAnyNumericAttributeIsDrawnAndHandledWithoutCrashOrHang)
{
    const float numbers[] = { 0.0f, -1.0f, 1.0e9f };
    juce::Array<Layoutable*> widgets { plain, focused, dests, circle, rect, matrix };

    for (auto* widget : widgets)
    {
        ASSERT_NE (widget, nullptr);
        auto* component = widget->get_component();
        // The map holds pointers to the widget's own attributes, so the numbers get in without
        // passing the layout parser.
        for (juce::HashMap<juce::String, float*>::Iterator it (widget->float_params); it.next();)
        {
            for (float number : numbers)
            {
                SCOPED_TRACE (component->getName() + " " + it.getKey() + "=" + juce::String (number));
                // Put back at the end of the round, so that one attribute at a time is extreme.
                const float kept = *it.getValue();
                *it.getValue() = number;

                const auto started = std::chrono::steady_clock::now();
                component->setBounds (0, 0, 150, 90);
                // setBounds calls resized just when the size changes, which it no longer does
                // after the first round, hence the direct call.
                component->resized();
                paint_of (*component);

                if (auto* sizes = dynamic_cast<SequencerStepSizeWidget*> (component))
                {
                    const juce::Point<float> at (10.0f, 10.0f);
                    sizes->mouseDown (mouse_at (*sizes, at, at));
                    sizes->mouseDrag (mouse_at (*sizes, at.translated (0.0f, 30.0f), at));
                    sizes->mouseUp (mouse_at (*sizes, at.translated (0.0f, 30.0f), at));
                    sizes->mouseWheelMove (mouse_at (*sizes, at, at), { 0.0f, 0.5f, false, false, false });
                    const float v = sizes->param->get_value01();
                    EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
                    // 0 and -1 pass unchanged, while 1.0e9 is cut to 1000000 before the cast.
                    // Nothing here resets this limit between rounds.
                    sizes->set_max_value ((int) juce::jlimit (-1.0e6f, 1.0e6f, number));
                    paint_of (*component);
                }
                if (auto* m = dynamic_cast<LooperMatrix*> (component))
                    m->timerCallback();

                // One time budget covers all the work done with this number: layout, painting,
                // input and timer.
                EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
                *it.getValue() = kept;
            }
        }
    }
}

} // namespace
} // namespace tessaron
