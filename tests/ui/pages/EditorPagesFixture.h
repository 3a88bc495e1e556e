#pragma once

#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/RealPointer.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/SharedTicker.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

/** A whole instance with its own data folders, its start patch loaded, and its editor on the
    desktop in software drawing, driven with mouse events through the editor's window. */
struct EditorPages : ::testing::Test
{
    EditorPages()
    {
        park_real_pointer();
        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        pump_until ([this] { return ! model().is_loading(); }, load_wait_ms);
        open();
    }

    ~EditorPages() override { close(); }

    void open()
    {
        editor.reset (processor->createEditor());
        mouse = std::make_unique<WindowMouse> (*editor, juce::Rectangle<int> (0, 0, 1080, 800));
        pump_messages (50);
        // Where the window can keep the focus, it has it before the first press.
        if (on_own_display())
            take_window_focus (*editor);
    }

    void close()
    {
        mouse.reset();
        editor.reset();
    }

    TheModel& model() { return *processor->model; }
    TheUi& ui() { return dynamic_cast<TheUi&> (*editor); }
    juce::Component* widget (const juce::String& id) { return ui().kit->find_component (id); }

    template <typename T>
    T* page()
    {
        for (auto& p : ui().uix_set->pages)
            if (auto* found = dynamic_cast<T*> (p.get()))
                return found;
        return nullptr;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) { return model().param_registry->get_param (id); }
    float value01 (const juce::String& id) { return param (id)->value->get_value01(); }
    /** The value as a host sets it, then the editor's next tick, in which the widgets bound to it
        look at it and show it. Without the tick, a press that came sooner would toggle what a
        switch showed before. */
    void set01 (const juce::String& id, float v)
    {
        param (id)->value->set_value01 (v);
        SharedTicker::instance().tick_all();
        pump_messages (20);
    }

    /** The centre of the widget in the window's coordinates. */
    juce::Point<float> centre_of (const juce::String& id)
    {
        auto* c = widget (id);
        EXPECT_NE (c, nullptr) << id;
        if (c == nullptr)
            return {};
        return editor->getLocalArea (c, c->getLocalBounds()).getCentre().toFloat();
    }

    void click (const juce::String& id)
    {
        mouse->click (centre_of (id));
        pump_messages (30);
    }

    /** A press on the widget held a moment, as a hand holds it, while the message loop runs.
        The X server's own pointer is put where the press is first: the framework asks the real
        pointer, not the press, whether a button is still under it whenever something makes the
        button look again (a focus event the server delivers late), and a button that finds no
        pointer over it drops its click. Own display only. */
    void hold_press (const juce::String& id, int milliseconds)
    {
        auto* target = widget (id);
        ASSERT_NE (target, nullptr) << id;
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto under_target = [&] {
            auto* under = source.getComponentUnderMouse();
            return under != nullptr && (under == target || target->isParentOf (under));
        };
        const auto at = centre_of (id);
        const auto on_screen = editor->localPointToGlobal (at).roundToInt();
        place_real_pointer (on_screen.x, on_screen.y);
        ASSERT_TRUE (pump_until (under_target, 10000)) << "waited for the window to see the real pointer over " << id;

        mouse->down (at);
        pump_messages (milliseconds);
        mouse->up (at);

        park_real_pointer();
        ASSERT_TRUE (pump_until ([&] { return ! under_target(); }, 10000))
            << "waited for the window to see the real pointer leave " << id;
    }

    /** The colour at the widget's centre in a snapshot of the whole editor. */
    juce::Colour colour_at (const juce::String& id, juce::Point<int> offset = {})
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        return image.getPixelAt ((int) centre_of (id).x + offset.x, (int) centre_of (id).y + offset.y);
    }

    void keep_screen (const juce::String& name)
    {
        keep_artefact (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    LogCapture log;
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<WindowMouse> mouse;
};

} // namespace tessaron::test

namespace tessaron
{
// The cases built on the fixture pump the message loop by these names, whichever files the build
// compiles together with them.
using test::pump_messages;
using test::pump_until;
} // namespace tessaron
