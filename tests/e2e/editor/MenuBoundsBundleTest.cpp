// The menus of the bundle's editor as it ships, in a host's window: each opens inside the editor,
// at its first size and at the smallest the corner grip allows. A menu's bounds are read from the
// screen around the host's window: the patch that comes to show the menus' ground. Runs as a
// CTest case on a display of its own (e2e.OwnDisplay.ShippedEditor).

#include "e2e/ShippedEditorBundle.h"

#include "ui/framework/EditorSizing.h"
#include "ui/widgets/modulation/StripWidget.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace tessaron;

namespace
{

class ShippedEditorMenus : public test::ShippedEditorBundle
{
protected:
    void before_load() override
    {
        // Bodies for the resonator menu to list, some with long names: the menu is then wider
        // than the room right of its label.
        const auto folder = folders.factory.shared.folder.getChildFile ("Quorvale/Tessaron/RESONATORS");
        ASSERT_TRUE (folder.createDirectory());
        for (const auto* name : { "STRUCK GLASS BOWL RINGING LONG AND LOW", "HOLLOW WOODEN BOX", "BOWED STEEL PLATE",
                                  "TUNED CLAY POT", "LONG BRASS TUBE WITH A NARROW BELL", "PAPER LANTERN" })
        {
            juce::AudioBuffer<float> body (1, 256);
            for (int i = 0; i < body.getNumSamples(); ++i)
                body.setSample (0, i, 0.5f * std::sin (0.2f * (float) i) * std::exp (-0.02f * (float) i));
            const auto file = folder.getChildFile (juce::String (name) + ".wav");
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
            ASSERT_NE (stream, nullptr);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (body, 0, body.getNumSamples()));
        }
    }

    void prepare() override
    {
        // A DELAY in the effect strip: the strip's rows then start below it.
        give_sound ([] (TheModel& model) {
            for (const auto& b : model.fx_strip->chain->instances)
                if (b->name == "DELAY" && b->instance == 1)
                    model.fx_strip->add_module (*b);
        });
        for (const auto& [id, value] :
             { std::pair { "fx1_on", 1.0f }, std::pair { "fil_on", 1.0f }, std::pair { "fil_res_on", 1.0f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (value);
        }
        test::pump_messages (200);
    }

    /** The map at the size, the editor at it as drawn at the content scale; the screen shows the
        editor's new layout. */
    void resize_to (int width, int height)
    {
        const auto drawn = on_screen (juce::Rectangle<int> (width, height));
        editor->setSize (drawn.getWidth(), drawn.getHeight());
        window->setSize (editor->getWidth(), editor->getHeight());
        map->setSize (width, height);
        test::settle_screen (input, 800);
        ASSERT_EQ (on_screen (map->getBounds()), editor->getBounds());
    }

    /** A click at the point, the pointer rested there first (its hover and tooltip drawn): the
        box of the menu it opened on the screen. Escape closes the menu again. */
    juce::Rectangle<int> box_of_menu_opened_at (juce::Point<int> at, int button, const juce::String& name)
    {
        const auto area = test::screen_around (*editor);
        input.move (at.x, at.y);
        test::pump_messages (900);
        const auto menu = test::open_menu (input, at, button, area);
        test::keep_screen (input, area.width, area.height, name + (content_scale() != 1.0f ? "_scale_2" : ""));
        input.key ("Escape");
        test::settle_screen (input, 400);
        return { menu.x, menu.y, menu.width, menu.height };
    }

    juce::Component* plus_button()
    {
        return first_in_map ([] (juce::Component& c) { return dynamic_cast<PlusButton*> (&c) != nullptr; });
    }

    /** Each menu opened at the editor's first size and at the smallest the grip allows: its box
        on the screen inside the editor's as drawn. */
    void each_menu_opens_inside_the_editor()
    {
        struct Case
        {
            const char* name;
            const char* tab;
            std::function<juce::Component*()> target;
            int button;
        };
        const std::vector<Case> cases {
            { "presets_menu", nullptr, [&] { return in_map ("patch_burger"); }, 1 },
            { "fx_add_menu", "fx1", [&] { return plus_button(); }, 1 },
            { "fx_section_menu", "fx1", [&] { return in_map ("fx1_burger"); }, 1 },
            { "resonator_menu", "fil", [&] { return in_map ("fil_res_label"); }, 1 },
            { "envelope_menu", nullptr, [&] { return in_map ("main_adsr_burger"); }, 1 },
        };

        const auto first = map->getBounds();
        const juce::Point<int> sizes[] { { first.getWidth(), first.getHeight() },
                                         { first.getWidth() * editor_sizing::min_height / first.getHeight(),
                                           editor_sizing::min_height } };
        for (const auto size : sizes)
        {
            SCOPED_TRACE ("editor " + juce::String (size.x) + " x " + juce::String (size.y));
            ASSERT_NO_FATAL_FAILURE (resize_to (size.x, size.y));
            // The menus are read on the screen, where the editor is drawn at the content scale.
            const auto inside = editor->getLocalBounds();
            for (const auto& c : cases)
            {
                SCOPED_TRACE (c.name);
                if (c.tab != nullptr)
                    show_tab (c.tab);
                auto* target = c.target();
                ASSERT_NE (target, nullptr) << "the menu's button on show in the map";
                const auto at = area_of (target).getCentre();
                const auto box = box_of_menu_opened_at (on_screen (at), c.button,
                                                        juce::String (c.name) + "_" + juce::String (size.y));
                std::cout << c.name << " at " << size.x << " x " << size.y << ": " << box.getWidth() << " x " << box.getHeight()
                          << " at (" << box.getX() << ", " << box.getY() << ")" << std::endl;
                EXPECT_FALSE (box.isEmpty()) << "no menu opened at " << at.toString();
                EXPECT_TRUE (inside.contains (box))
                    << "the menu " << box.toString() << " leaves the editor " << inside.toString();
            }
        }
    }
};

TEST_F (ShippedEditorMenus, EachMenuOpensInsideTheEditorAtItsFirstAndItsSmallestSize)
{
    each_menu_opens_inside_the_editor();
}

// At a host's content scale 2 the editor is drawn twice as large, and so are its menus: each
// still opens inside the editor. On a screen that holds the editor at its first size at scale 2
// (its own display group).
class ScaledEditorMenus : public ShippedEditorMenus
{
protected:
    float content_scale() const override { return 2.0f; }
};

TEST_F (ScaledEditorMenus, EachMenuOpensInsideTheEditorAtContentScaleTwo)
{
    each_menu_opens_inside_the_editor();
}

} // namespace
