// The shipped editor shows which controls are modulated, by which source and how deeply, while no
// note sounds: the selected dial carries its brackets, each source's depth knob shows the depth of
// its modulation of that dial, and each source's lamp glows with the source's own value.

#include "EditorPagesFixture.h"

#include "modulation/ModulationRegistry.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <atomic>
#include <thread>

namespace tessaron
{
namespace
{

using test::EditorPages;

bool alike (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

int count_near (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += alike (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

const char* const slots[] = { "EXP_1",     "EXP_2", "EXP_3", "MAC_1", "MAC_2", "MAC_3",
                              "MAIN_ADSR", "UNI_1", "UNI_2", "UNI_3", "UNI_4", "UNI_5" };

/** The shipped editor with its audio running and no note held: the sources run their global
    values as they do in a host between notes. */
struct ModulatedControls : EditorPages
{
    ModulatedControls()
    {
        processor->prepareToPlay (48000.0, 256);
        audio = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
        pump_until ([this] { return blocks.load() > 0; }, 10000);
    }

    ~ModulatedControls() override
    {
        running = false;
        audio.join();
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }

    juce::Rectangle<int> area_of (const juce::String& id)
    {
        auto* c = widget (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? editor->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    /** The largest square centred in the widget: where a round lamp or knob draws. */
    juce::Rectangle<int> square_of (const juce::String& id)
    {
        const auto area = area_of (id);
        const int side = std::min (area.getWidth(), area.getHeight());
        return juce::Rectangle<int> (side, side).withCentre (area.getCentre());
    }

    juce::String uuid_of (const juce::String& slot)
    {
        auto* knob = dynamic_cast<ATVSlider*> (widget (slot + "_atv"));
        EXPECT_TRUE (knob != nullptr && knob->syncer != nullptr) << slot;
        return knob != nullptr && knob->syncer != nullptr ? knob->syncer->mod_src_uuid : juce::String();
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio;
};

// An unlit lamp is a disc in the rim colour; a macro turned fully up fills most of its radius
// with the glow colour. A bar display drew nothing at rest and a square at full value.
TEST_F (ModulatedControls, EverySourceShowsItsValueAsARoundLampThatGlowsWithItsValue)
{
    const auto rim = NamedColour ("shade4").colour();
    const auto glow = NamedColour ("mod_diode_clr").colour();

    // A slot whose source modulates nothing is dimmed; the macros here each modulate a dial.
    for (const auto* slot : { "MAC_1", "MAC_2", "MAC_3" })
        model().modulation_registry->add_modulation (uuid_of (slot), "scan_size", 0.25f);
    set01 ("mac1", 0.0f);
    pump_messages (200);
    auto image = snapshot();
    test::keep_artefact (image, "modulated_lamps_at_rest");

    for (const juce::String slot : slots)
    {
        const auto lamp = square_of (slot + "_val");
        ASSERT_GE (lamp.getWidth(), 6) << slot << " lamp " << lamp.toString();
        const auto centre = image.getPixelAt (lamp.getCentreX(), lamp.getCentreY());
        const auto corner = image.getPixelAt (lamp.getX(), lamp.getY());
        EXPECT_FALSE (alike (corner, centre, 24)) << slot << ": a lamp is round, its square's corner is background";
        if (slot.startsWith ("MAC"))
        {
            EXPECT_TRUE (alike (centre, rim)) << slot << " at rest shows " << centre.toDisplayString (false);
        }
    }

    set01 ("mac1", 1.0f);
    pump_messages (300);
    image = snapshot();
    test::keep_artefact (image, "modulated_lamp_macro_full");
    const auto lamp = square_of ("MAC_1_val");
    const auto c = lamp.getCentre();
    const int r = lamp.getWidth() / 2 - 1;
    EXPECT_TRUE (alike (image.getPixelAt (c.x, c.y), glow)) << image.getPixelAt (c.x, c.y).toDisplayString (false);
    // The glow reaches 0.8 of the radius; past it the lamp fades to its rim colour.
    EXPECT_TRUE (alike (image.getPixelAt (c.x + r * 6 / 10, c.y), glow, 20));
    EXPECT_FALSE (alike (image.getPixelAt (lamp.getX(), lamp.getY()), glow, 40));
}

// Selecting a dial shows its brackets, and the knob of every source that modulates it the depth
// of that modulation, a quarter turn to the right for +0.5 and to the left for -0.5; the knobs of
// the other sources show none.
TEST_F (ModulatedControls, ASelectedModulatedDialShowsItsBracketsAndEachSourcesDepth)
{
    struct Depth
    {
        const char* slot;
        float depth;
    };
    const Depth depths[] = { { "MAC_2", 0.5f }, { "EXP_1", -0.5f }, { "MAIN_ADSR", 0.5f }, { "UNI_3", -0.5f } };
    for (const auto& d : depths)
        model().modulation_registry->add_modulation (uuid_of (d.slot), "scan_size", d.depth);

    const auto dial = area_of ("scan_slider_scan_size");
    const auto brackets = NamedColour ("sel_indicator_default").colour();
    const auto corner = juce::Rectangle<int> (dial.getX(), dial.getY(), 4, 4);
    EXPECT_EQ (count_near (snapshot(), corner, brackets), 0) << "brackets before the dial was selected";

    click ("scan_slider_scan_size");
    pump_messages (200);
    const auto image = snapshot();
    test::keep_artefact (image, "modulated_dial_selected");
    EXPECT_GT (count_near (image, corner, brackets), 4) << "no brackets at " << corner.toString();

    const auto pie = NamedColour ("atv_pie_clr").colour();
    for (const juce::String slot : slots)
    {
        const auto knob = square_of (slot + "_atv");
        const auto half = knob.getWidth() / 2;
        // The quarters above the centre, kept clear of the centre dot and the ring.
        const auto upper_right = juce::Rectangle<int> (knob.getCentreX() + 2, knob.getY() + half / 4, half * 5 / 8, half * 5 / 8);
        const auto upper_left = upper_right.withX (knob.getCentreX() - 2 - upper_right.getWidth());
        float depth = 0.0f;
        for (const auto& d : depths)
            if (slot == d.slot)
                depth = d.depth;

        const int right = count_near (image, upper_right, pie), left = count_near (image, upper_left, pie);
        const int most = upper_right.getWidth() * upper_right.getHeight() * 3 / 4;
        if (depth > 0.0f)
        {
            EXPECT_TRUE (right > most && left == 0) << slot << " right " << right << " left " << left;
        }
        else if (depth < 0.0f)
        {
            EXPECT_TRUE (left > most && right == 0) << slot << " right " << right << " left " << left;
        }
        else
        {
            EXPECT_EQ (right + left, 0) << slot << " shows a depth it does not have";
        }
    }
}

// The right button held on a source's slot shows, with no note sounding, a frame round every
// control the source modulates (the tab's button for one on a tab not shown, with the count of
// them behind it) and a cable to each; a control it does not modulate gets none.
TEST_F (ModulatedControls, TheRightButtonOnASourceFramesEveryControlItModulates)
{
    const auto source = uuid_of ("MAC_2");
    model().modulation_registry->add_modulation (source, "scan_size", 0.5f);
    model().modulation_registry->add_modulation (source, "scan_circle", -0.3f);
    model().modulation_registry->add_modulation (source, "fil_cutoff_a", 0.4f);
    click ("scan_btn_click");
    pump_messages (200);

    const auto dial_of = [this] (const juce::String& id) -> juce::Rectangle<int> {
        auto* s = dynamic_cast<LabeledSlider*> (ui().find_param_widget (id));
        EXPECT_TRUE (s != nullptr && s->isShowing()) << id;
        return s != nullptr ? editor->getLocalArea (s->slider.get(), s->slider->getLocalBounds()) : juce::Rectangle<int>();
    };
    const auto target = NamedColour ("cable_view_target").colour();
    // The frame is drawn two pixels wide inside the rectangle's edge: its top rows.
    const auto frame_pixels = [&] (const juce::Image& image, juce::Rectangle<int> r) {
        return count_near (image, juce::Rectangle<int> (r.getX() + 2, r.getY(), r.getWidth() - 4, 2), target);
    };
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
        bool framed;
    } places[] = {
        { "SIZE", dial_of ("scan_size"), true },
        { "CIRCLE", dial_of ("scan_circle"), true },
        { "the FILTER tab's button", area_of ("fil_btn_back"), true },
        { "ANGLE, not modulated", dial_of ("scan_angle"), false },
    };

    const auto before = snapshot();
    const auto at = area_of ("MAC_2_low_lo").getCentre().toFloat();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    mouse->down (at, true);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pump_messages (200);
    const auto held = snapshot();
    test::keep_artefact (held, "cables_from_a_source");
    mouse->up (at);
    pump_messages (200);

    for (const auto& p : places)
    {
        const int was = frame_pixels (before, p.area), now = frame_pixels (held, p.area);
        if (p.framed)
        {
            EXPECT_GT (now - was, p.area.getWidth()) << p.what << " at " << p.area.toString() << " is not framed";
        }
        else
        {
            EXPECT_LE (now - was, 2) << p.what << " is framed";
        }
    }
    const auto line = NamedColour ("cable_view_line").colour();
    EXPECT_GT (count_near (held, editor->getLocalBounds(), line, 6) - count_near (before, editor->getLocalBounds(), line, 6), 300)
        << "no cables drawn";
    EXPECT_EQ (count_near (snapshot(), editor->getLocalBounds(), line, 6), count_near (before, editor->getLocalBounds(), line, 6))
        << "the cables stay after the release";
}

} // namespace
} // namespace tessaron
