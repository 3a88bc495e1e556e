#pragma once

// The bundle's editor as it ships, in a host's window, driven through the X server. Where a
// control lies is read off a map: the same editor built in this process from the same sound, at
// the same size, showing the same page. Cases run on a display of their own.

#include "HostEditorWindow.h"
#include "InstrumentFixture.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/MessageLoop.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/framework/Uix.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaron::test
{

class ShippedEditorBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (ask_for_software_drawing (folders.user.folder));

        ASSERT_NO_FATAL_FAILURE (before_load());
        plugin = load_bundle();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NO_FATAL_FAILURE (prepare());
        plugin->instance().addListener (&gestures);
        ASSERT_NO_FATAL_FAILURE (open_editor());

        // The map holds the bundle's sound, so that its pages show the same sources and modules.
        map_processor = std::make_unique<TheProcessor>();
        pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
        const auto chunk = plugin->get_chunk();
        map_processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
        map.reset (map_processor->createEditor());
        ASSERT_NE (map, nullptr);
        map->setSize (juce::roundToInt ((float) editor->getWidth() / content_scale()),
                      juce::roundToInt ((float) editor->getHeight() / content_scale()));
        settle_screen (input, 200);
        ASSERT_EQ (on_screen (map->getBounds()), editor->getBounds());
    }

    void TearDown() override
    {
        host.stop();
        if (plugin != nullptr)
            plugin->instance().removeListener (&gestures);
        map.reset();
        map_processor.reset();
        window.reset();
        editor.reset();
    }

    /** Opens the bundle's editor in the host's window and waits for its top row to paint. */
    void open_editor()
    {
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        // As a host on a screen of that scale tells the plug-in before it shows its window; the
        // host's window then holds the editor as drawn, in the screen's pixels.
        if (content_scale() != 1.0f)
        {
            editor->setScaleFactor (content_scale());
            // The editor takes the scale in what that posts.
            deliver_posted_messages (100);
            deliver_posted_messages (100);
        }
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (pump_until ([&] { return shows_shipped_top_row (input, editor->getWidth()); }, 10000))
            << "waited for the shipped top row to paint";
    }

    /** Closes the editor as a host does, and opens a new one. */
    void reopen_editor()
    {
        window.reset();
        editor.reset();
        settle_screen (input, 200);
        ASSERT_NO_FATAL_FAILURE (open_editor());
        settle_screen (input, 300);
    }

    /** The host's content scale the editor is shown at. */
    virtual float content_scale() const { return 1.0f; }

    /** What a case puts in the data folders before the bundle loads. */
    virtual void before_load() {}

    /** What a case sets in the bundle before its editor opens. */
    virtual void prepare() {}

    /** Gives the bundle a sound made in this process: the start sound, changed by `change`. */
    void give_sound (const std::function<void (TheModel&)>& change)
    {
        juce::MemoryBlock sound;
        {
            TheProcessor maker;
            pump_until ([&] { return ! maker.model->is_loading(); }, 20000);
            change (*maker.model);
            maker.getStateInformation (sound);
        }
        plugin->set_state (as_host_state (plugin->get_state(), sound));
        // A host's state load is complete when the call returns; no grace time mutes it (that
        // follows a patch file's load). The wait lets the message thread run what the load posted
        // and the editor paint it.
        settle_screen (input, 400);
    }

    TheUi& map_ui() { return dynamic_cast<TheUi&> (*map); }

    /** The control of that id in the editor's kit or in a page's own kit; nullptr when none. */
    juce::Component* in_map (const juce::String& id)
    {
        if (auto* c = map_ui().kit->find_component (id))
            return c;
        for (auto& page : map_ui().uix_set->pages)
            if (auto* c = page->get_kit().find_component (id); c != nullptr && shown_in_map (*c))
                return c;
        return nullptr;
    }

    /** Whether the component and all its parents up to the map are visible: the map is on no
        desktop, so nothing in it is showing. */
    bool shown_in_map (juce::Component& c)
    {
        for (auto* p = &c; p != nullptr && p != map.get(); p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return map->isParentOf (&c);
    }

    /** The first component on show in the map that passes the test. */
    juce::Component* first_in_map (const std::function<bool (juce::Component&)>& wanted)
    {
        std::function<juce::Component*(juce::Component&)> look = [&] (juce::Component& c) -> juce::Component* {
            if (&c != map.get() && ! c.isVisible())
                return nullptr;
            if (wanted (c))
                return &c;
            for (auto* child : c.getChildren())
                if (auto* found = look (*child))
                    return found;
            return nullptr;
        };
        return look (*map);
    }

    /** The component's area in the editor. */
    juce::Rectangle<int> area_of (juce::Component* c)
    {
        return c != nullptr ? map->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    juce::Rectangle<int> area_of (const juce::String& id)
    {
        auto* c = in_map (id);
        EXPECT_NE (c, nullptr) << id;
        return area_of (c);
    }

    /** Where a point or an area of the map is drawn on the screen, the window at its top left:
        the map is laid out at the editor's own size, the screen shows it at the content scale. */
    juce::Point<int> on_screen (juce::Point<int> in_map) const { return (in_map.toFloat() * content_scale()).roundToInt(); }
    juce::Rectangle<int> on_screen (juce::Rectangle<int> in_map) const
    {
        return (in_map.toFloat() * content_scale()).toNearestInt();
    }

    /** The knob of the dial of that id: its slider, without the caption. */
    juce::Rectangle<int> dial_area (const juce::String& id)
    {
        auto* dial = dynamic_cast<LabeledSlider*> (in_map (id));
        EXPECT_NE (dial, nullptr) << "no dial " << id << " on show";
        return dial != nullptr ? area_of (dial->slider.get()) : juce::Rectangle<int>();
    }

    /** A drag up from the centre of the area, through the X server. */
    void drag_up (juce::Rectangle<int> area, int pixels)
    {
        const auto from = area.getCentre();
        drag_line (input, from, from.translated (0, -pixels), juce::jmax (4, pixels / 5));
        settle_screen (input, 300);
    }

    /** A drag up on the dial at that area, its host parameter set low first, raises the parameter
        inside one gesture. */
    void expect_drag_raises_in_one_gesture (const juce::String& id, juce::Rectangle<int> dial)
    {
        constexpr float start01 = 0.2f;
        SCOPED_TRACE (id);
        auto* param = plugin->find_parameter (id);
        ASSERT_NE (param, nullptr);
        ASSERT_FALSE (dial.isEmpty()) << "the dial on show in the map";
        param->setValueNotifyingHost (start01);
        settle_screen (input, 200);

        gestures.clear();
        drag_up (dial, 60);

        EXPECT_GT (param->getValue(), start01 + 0.05f) << "the dial at " << dial.toString();
        const auto index = juce::String (param->getParameterIndex());
        const juce::StringArray one_gesture { "begin " + index, "end " + index };
        EXPECT_EQ (gestures.get(), one_gesture) << gestures.get().joinIntoString (", ");
    }

    /** A click on the main tab's button in the host's window; the map shows the same tab. */
    void show_tab (const juce::String& tab)
    {
        click (input, on_screen (area_of (tab + "_btn_click").getCentre()));
        map_ui().show_named (tab + "_tab");
        settle_screen (input, 200);
    }

    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    InstrumentFolders folders;
    XInput input;
    HostGestures gestures;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<TheProcessor> map_processor;
    std::unique_ptr<juce::AudioProcessorEditor> map;
    RealTimeHost host; // last: its thread ends before what it writes into goes
};

} // namespace tessaron::test
