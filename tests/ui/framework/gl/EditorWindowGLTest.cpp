#include "ui/framework/gl/GLTestSupport.h"
#include "ui/RealPointer.h"
#include "ui/UiTestSupport.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/pages/presets/SaveUix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace tessaron
{

namespace
{

using test::prevailing_colour;
using test::pump_messages;
using test::pump_until;

/** An instance of the instrument with its own data folder, as a host makes one. */
struct GLInstance
{
    explicit GLInstance (bool opengl) { processor.settings->setValue ("DISABLE_OPEN_GL", ! opengl); }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

/** Counts its paint calls; lies over the whole master layout and takes no input. */
struct PaintCounter : juce::Component, Layoutable
{
    explicit PaintCounter (PluginUi* editor)
        : Layoutable (editor, this, LayoutMargins {})
    {
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        const juce::ScopedLock sl (lock);
        painted.push_back ({ juce::Time::getMillisecondCounter(), g.getClipBounds() });
    }

    /** Each paint's time and area, with what the layout shows at the area's middle. */
    juce::String describe (juce::Component& layout)
    {
        const juce::ScopedLock sl (lock);
        juce::StringArray lines;
        for (const auto& [when, area] : painted)
        {
            auto* shown = layout.getComponentAt (area.getCentre());
            lines.add (juce::String (when) + " ms: " + area.toString() + " over "
                       + (shown == nullptr ? juce::String ("nothing") : "'" + shown->getComponentID() + "' " + shown->getName()));
        }
        return lines.joinIntoString (", ");
    }

    std::atomic<int> paints { 0 };
    std::vector<std::pair<juce::uint32, juce::Rectangle<int>>> painted;
    juce::CriticalSection lock;
};

/** The editor in a window of the host's, as a host shows it. */
struct HostedEditor
{
    explicit HostedEditor (GLInstance& instance, int x = 40, int y = 40)
        : editor (instance.processor.createEditor())
    {
        ui = dynamic_cast<TheUi*> (editor.get());
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setBounds (x, y, editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~HostedEditor()
    {
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    bool gl_running (int timeout_ms = 15000)
    {
        return pump_until (
            [&] {
            ui->master->context.triggerRepaint();
            return ui->master->configurator.is_active() && ui->master->has_painted() && ui->master->configurator.alive.load();
            },
            timeout_ms);
    }

    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
};

void expect_near (juce::Colour seen, juce::Colour wanted, int tolerance, const char* where)
{
    EXPECT_NEAR (seen.getRed(), wanted.getRed(), tolerance) << where << " " << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), tolerance) << where << " " << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), tolerance) << where << " " << seen.toDisplayString (true);
}

bool own_display()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isNotEmpty();
}

TEST (EditorWindowGL, OpenGLModeReachesTheDriverAndSoftwareModeMakesNoContext)
{
    if (! display_offers_opengl())
        GTEST_SKIP() << "the display offers no OpenGL";

    for (const bool opengl : { true, false })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        test::GLLogCapture log;
        GLInstance instance (opengl);
        HostedEditor hosted (instance);
        ASSERT_NE (hosted.ui, nullptr);
        ASSERT_NE (hosted.ui->master, nullptr);

        if (opengl)
        {
            ASSERT_TRUE (hosted.gl_running());
            EXPECT_TRUE (hosted.ui->master->configurator.supported.load());
            EXPECT_TRUE (hosted.ui->is_opengl_active());
            EXPECT_EQ (log.count ("[GL] created context"), 1) << log.text();
        }
        else
        {
            pump_messages (1500);
            EXPECT_FALSE (hosted.ui->master->context.isAttached());
            EXPECT_FALSE (hosted.ui->is_opengl_active());
            EXPECT_EQ (log.count ("[GL] created context"), 0) << log.text();
        }

        EXPECT_EQ (log.count ("UixSet failed"), 0);
        EXPECT_EQ (log.count ("Cant parse"), 0);
    }
}

TEST (EditorWindowGL, OnASoftwareRasteriserAFreshDataFolderDrawsInSoftwareUntilTheUserChoosesOpenGL)
{
    if (! display_offers_opengl())
        GTEST_SKIP() << "the display offers no OpenGL";

    test::GLLogCapture log;
    GLInstance instance (true);
    instance.processor.settings->removeValue ("DISABLE_OPEN_GL"); // as in a fresh data folder
    HostedEditor hosted (instance);
    ASSERT_NE (hosted.ui, nullptr);
    ASSERT_NE (hosted.ui->master, nullptr);
    auto& master = *hosted.ui->master;

    // The driver names its renderer once the context is made.
    const juce::String render_line = "[GL] OpenGL/GPU: Render:  ";
    ASSERT_TRUE (pump_until (
        [&] {
        if (master.context.isAttached())
            master.context.triggerRepaint();
        return log.count (render_line) > 0;
        },
        15000))
        << log.text();
    const auto renderer = log.text().fromFirstOccurrenceOf (render_line, false, false).upToFirstOccurrenceOf ("\n", false, false);
    if (! OGLConfigurator::is_software_renderer (renderer))
        GTEST_SKIP() << "this display's OpenGL is drawn by a graphics processor: " << renderer;

    // The driver is turned away as one without OpenGL: the editor goes on in software.
    ASSERT_TRUE (pump_until ([&] { return ! master.context.isAttached(); }, 5000));
    pump_messages (300);
    EXPECT_FALSE (hosted.ui->is_opengl_active());
    EXPECT_EQ (log.count ("[GL] the renderer is a software rasteriser"), 1) << log.text();
    EXPECT_FALSE (instance.processor.settings->containsKey ("DISABLE_OPEN_GL")) << "the automatic choice writes nothing";

    // The main menu's OpenGL item shows it off and says why; choosing it writes the choice and
    // draws with OpenGL at once, on the software rasteriser all the same, and the message line
    // tells its cost.
    std::shared_ptr<juce::PopupMenu> shown;
    UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) {
        shown = std::make_shared<juce::PopupMenu> (menu);
    };
    SaveUix* save = nullptr;
    for (auto& p : hosted.ui->uix_set->pages)
        if (auto* found = dynamic_cast<SaveUix*> (p.get()))
            save = found;
    ASSERT_NE (save, nullptr);
    save->show_presets_menu();
    UixBase::menu_display_seam() = nullptr;
    ASSERT_NE (shown, nullptr);
    const test::MenuRow* item = nullptr;
    const auto rows = test::rows_of (*shown);
    for (const auto& row : rows)
        if (row.text.startsWith ("USE OPENGL"))
            item = &row;
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->ticked);
    EXPECT_TRUE (item->text.contains ("SOFTWARE RASTERISER")) << item->text;
    item->action();
    const auto message = instance.processor.get_user_message()->message;
    EXPECT_TRUE (message.contains ("software rasteriser") && message.contains ("processor")) << message;

    EXPECT_TRUE (instance.processor.settings->containsKey ("DISABLE_OPEN_GL"));
    EXPECT_FALSE (instance.processor.settings->getBoolValue ("DISABLE_OPEN_GL", true));
    EXPECT_TRUE (hosted.gl_running()) << log.text();
    EXPECT_TRUE (hosted.ui->is_opengl_active());
}

/** Lies over the whole master layout and notes how its first paint was drawn. */
struct FirstPaintProbe : juce::Component, Layoutable
{
    FirstPaintProbe (PluginUi* editor, OGL_Layout& master_)
        : Layoutable (editor, this, LayoutMargins {}),
          master (master_)
    {
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics&) override
    {
        if (paints.fetch_add (1) == 0)
        {
            context_attached_at_first = master.context.isAttached();
            first_on_message_thread = juce::MessageManager::existsAndIsCurrentThread();
        }
    }

    OGL_Layout& master;
    std::atomic<int> paints { 0 };
    std::atomic<bool> context_attached_at_first { false };
    std::atomic<bool> first_on_message_thread { false };
};

TEST (EditorWindowGL, AnEditorOpenedWithOpenGLDrawsItsFirstFrameInSoftwareThenAttaches)
{
    if (! display_offers_opengl())
        GTEST_SKIP() << "the display offers no OpenGL";

    test::GLLogCapture log;
    GLInstance instance (true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.processor.createEditor());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (ui->master, nullptr);

    FirstPaintProbe probe (ui, *ui->master);
    ui->master->addAndMakeVisible (probe);
    probe.setBounds (ui->master->getLocalBounds());

    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setBounds (40, 40, editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);

    ASSERT_TRUE (pump_until ([&] { return probe.paints.load() > 0; }, 15000)) << "waited 15 s for the first paint";
    EXPECT_FALSE (probe.context_attached_at_first.load()) << "the first frame waited for the OpenGL context";
    EXPECT_TRUE (probe.first_on_message_thread.load()) << "the first frame was not painted in software";

    EXPECT_TRUE (pump_until (
        [&] {
        ui->master->context.triggerRepaint();
        return ui->is_opengl_active() && ui->master->configurator.alive.load();
        },
        15000))
        << "waited 15 s for the context to take over after the first frame";
    EXPECT_EQ (log.count ("[GL] created context"), 1) << log.text();

    ui->master->removeChildComponent (&probe);
    window.removeChildComponent (editor.get());
    editor.reset();
    window.removeFromDesktop();
}

// The probes read the screen, where another test's window could lie: on a display of its own.
TEST (EditorScreenWindowGL, TheScreenShowsTheBackgroundInBothModes)
{
    if (! own_display())
        GTEST_SKIP() << "runs on a display of its own";

    for (const bool opengl : { true, false })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        GLInstance instance (opengl);
        HostedEditor hosted (instance, 100, 100);

        if (opengl)
        {
            ASSERT_TRUE (hosted.gl_running());
        }

        pump_messages (1000);
        if (opengl)
            hosted.gl_running();

        auto* peer = hosted.window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto area = peer->getBounds();
        EXPECT_EQ (area.getWidth(), 1080);
        EXPECT_EQ (area.getHeight(), 800);

        // A software renderer on a busy machine may take seconds over a full frame: the screen is
        // read again until its top shows the background, or as it stands after 15 s.
        const auto w = area.getWidth(), h = area.getHeight();
        const auto top_colour = NamedColour ("gradient_top").colour();
        std::vector<uint32_t> pixels;
        pump_until (
            [&] {
            pixels = test::grab_screen (area);
            if (pixels.size() != (size_t) w * (size_t) h)
                return false;
            const auto top = prevailing_colour (pixels, w, { w / 2, 6 });
            return std::abs (top.getRed() - top_colour.getRed()) <= 10 && std::abs (top.getGreen() - top_colour.getGreen()) <= 10
                && std::abs (top.getBlue() - top_colour.getBlue()) <= 10;
            },
            15000);
        ASSERT_EQ (pixels.size(), (size_t) area.getWidth() * (size_t) area.getHeight());
        test::save_png_argb (opengl ? "editor_opengl" : "editor_software", area.getWidth(), area.getHeight(), pixels);

        expect_near (prevailing_colour (pixels, w, { w / 2, 6 }), top_colour, 10, "top");
        expect_near (prevailing_colour (pixels, w, { w / 2, h - 6 }), NamedColour ("panel_back_clr").colour(), 10, "bottom");

        // Pure red is the colour of a missing name, and also the record button's own colour:
        // only red outside that button counts.
        juce::Rectangle<int> record;
        if (auto* button = hosted.ui->kit->find_component ("record_toggle"))
            record = hosted.ui->getLocalArea (button, button->getLocalBounds());
        int red = 0;
        for (int i = 0; i < (int) pixels.size(); ++i)
            red += pixels[(size_t) i] == 0xffff0000u && ! record.contains (i % w, i / w) ? 1 : 0;
        EXPECT_EQ (red, 0);
    }
}

TEST (EditorWindowGL, TwentyOpenAndCloseCyclesPerModeRunClean)
{
    for (const bool opengl : { true, false })
    {
        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        GLInstance instance (opengl && display_offers_opengl());

        for (int cycle = 0; cycle < 20; ++cycle)
        {
            HostedEditor hosted (instance);
            EXPECT_EQ (instance.processor.open_editor_count.load(), 1);

            // A third close at once, a third right after the first frames, a third while frames render.
            if (cycle % 3 == 1)
                pump_messages (30);
            else if (cycle % 3 == 2)
                pump_until (
                    [&] {
                    hosted.ui->master->context.triggerRepaint();
                    return hosted.ui->master->has_painted();
                    },
                    2000);
        }

        EXPECT_EQ (instance.processor.open_editor_count.load(), 0);
    }
}

// Windows of other tests coming and going over this one would make it paint: on a display of its own.
TEST (EditorScreenWindowGL, AnIdleEditorPaintsNothing)
{
    if (! own_display())
        GTEST_SKIP() << "runs on a display of its own";

    for (const bool opengl : { false, true })
    {
        if (opengl && ! display_offers_opengl())
            continue;

        SCOPED_TRACE (opengl ? "OpenGL" : "software");
        // The real pointer rests where the server put it, the middle of the screen: over a
        // control of the editor, which lights when the pointer's arrival reaches it.
        test::park_real_pointer();
        GLInstance instance (opengl);
        // A patch that loads while the editor settles changes what it shows.
        ASSERT_TRUE (pump_until ([&] { return ! instance.processor.model->is_loading(); }, test::load_wait_ms))
            << "waited for the instance's first patch to load";
        HostedEditor hosted (instance, 60, 60);
        auto* counter = new PaintCounter (hosted.ui);
        hosted.ui->add_widget ("paint_counter", counter, true);
        hosted.ui->master->addAndMakeVisible (counter);
        counter->setBounds (hosted.ui->master->getLocalBounds());
        // The repaints asked of the host's window or anything in it below the master layout's GL
        // context (in software drawing: everything).
        auto* asked = opengl ? nullptr : new test::RepaintCounter (hosted.window);
        if (asked != nullptr)
            hosted.window.setCachedComponentImage (asked);

        if (opengl)
        {
            ASSERT_TRUE (hosted.gl_running());
        }

        // Settle: the first paints, until a second passes without a paint or an ask. What was
        // asked lands whenever the X server or the GL thread gets to it, late on a busy machine:
        // so the window is first shown by the server (its exposures sent), and each second ends
        // when the GL thread has ended every frame asked of it. A refresh that comes back on its
        // own within that time never settles, and one that comes back later is counted below.
        ASSERT_TRUE (test::wait_until_viewable (hosted.window, 20000)) << "waited 20 s for the server to show the window";
        ASSERT_TRUE (pump_until ([&] { return counter->paints.load() > 0; }, 20000)) << "waited 20 s for the first paint";
        const auto activity = [&] {
            return (long long) counter->paints.load() * 1000000 + (asked != nullptr ? asked->repaints : 0);
        };
        long long settled_at = -1;
        bool frames_ended = true;
        ASSERT_TRUE (pump_until (
            [&] {
            if (opengl && ! (frames_ended = test::wait_for_gl_frames (hosted.ui->master->context, 20000)))
                return true;
            const auto now = activity();
            if (now == settled_at)
                return true;
            settled_at = now;
            pump_messages (1000 * test::wait_scale);
            return false;
            },
            60000))
            << "the first paints did not end within 60 s";
        ASSERT_TRUE (frames_ended) << "waited 20 s for the GL thread to end the frames asked of it";
        const int before = counter->paints.load();
        const int timer_before = hosted.ui->master->timer_repaints;
        const auto started = juce::Time::getMillisecondCounter();
        pump_messages (4200);
        const int idle = counter->paints.load() - before;

        // Nothing changes, so nothing repaints: no widget and no periodic refresh of the window.
        EXPECT_EQ (idle, 0) << "paints in 4.2 s with nothing changing, from " << (int) started
                            << " ms: " << counter->describe (*hosted.ui->master)
                            << "; the layout's returns to the front: " << hosted.ui->master->timer_repaints - timer_before;
        hosted.window.setCachedComponentImage (nullptr);
    }
}

// The editor completes a first frame in each mode and at each scale. The times are printed for
// reading only; the measuring tool (`tessaron-render --first-frame`) is where they are taken.
TEST (EditorWindowGL, FiguresFirstFrameAndFullRepaint)
{
    for (const bool opengl : { false, true })
    {
        if (opengl && ! display_offers_opengl())
            continue;

        for (const float scale : { 1.0f, 2.0f })
        {
            GLInstance instance (opengl);
            const auto started = juce::Time::getMillisecondCounterHiRes();
            HostedEditor hosted (instance);
            hosted.editor->setScaleFactor (scale);
            auto* counter = new PaintCounter (hosted.ui);
            hosted.ui->add_widget ("paint_counter", counter, true);
            hosted.ui->master->addAndMakeVisible (counter);
            counter->setBounds (hosted.ui->master->getLocalBounds());

            // The first full frame: the master layout's first paint, under the counter's.
            ASSERT_TRUE (pump_until (
                [&] {
                if (opengl)
                    hosted.ui->master->context.triggerRepaint();
                return hosted.ui->master->has_painted() && counter->paints.load() >= 1;
                },
                20000));
            const auto first_frame_ms = juce::Time::getMillisecondCounterHiRes() - started;

            // A whole repaint in software, at the scale's pixel count (with OpenGL on, the
            // framework paints the master layout's components on the GL thread instead).
            juce::String repaint_text ("-");
            if (! opengl)
            {
                constexpr int repaints = 5;
                const auto paint_start = juce::Time::getMillisecondCounterHiRes();
                for (int i = 0; i < repaints; ++i)
                    hosted.editor->createComponentSnapshot (hosted.editor->getLocalBounds(), true, scale);
                repaint_text = juce::String ((juce::Time::getMillisecondCounterHiRes() - paint_start) / repaints, 1) + " ms";
            }

            std::cout << "[ figure ] " << (opengl ? "OpenGL" : "software") << " scale " << scale << ": first full frame "
                      << juce::String (first_frame_ms, 1) << " ms, full software repaint " << repaint_text << std::endl;
        }
    }
}

} // namespace
} // namespace tessaron
