// The audio thread while the editor is open: notes play, the editor ticks and paints and the
// user moves its controls; the audio callback, on a thread of its own as a host runs it, must
// neither allocate nor take a lock.

#include "support/AllocationGuard.h"
#include "support/LockWatch.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/RealPointer.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"

#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/HostParameter.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/gl/OGLConfigurator.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

namespace tessaron
{

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

/** Two seconds of notes, over and over: chords struck on MPE channels with their own bends,
    pressure and timbre, notes struck again while they sound, and the sustain pedal. */
juce::MidiMessageSequence phrase()
{
    juce::MidiMessageSequence seq;
    for (int i = 0; i < 16; ++i)
    {
        const double t = 0.1 * i;
        const int channel = 2 + i % 15, note = 40 + 3 * i;
        seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), t);
        seq.addEvent (juce::MidiMessage::pitchWheel (channel, 6000 + 400 * i), t + 0.02);
        seq.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 8 * i), t + 0.03);
        seq.addEvent (juce::MidiMessage::channelPressureChange (channel, 30 + 5 * i), t + 0.04);
        seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 70), t + 0.3);
        seq.addEvent (juce::MidiMessage::noteOff (channel, note), t + 0.2 + 0.05 * (i % 5));
    }
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.5);
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 1.6);
    seq.addEvent (juce::MidiMessage::allNotesOff (1), 1.9);
    seq.updateMatchedPairs();
    return seq;
}

/** Counts the editor's paints; lies over it and takes no input. */
struct PaintProbe : juce::Component
{
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    std::atomic<int> paints { 0 };
};

/** The host's audio callback on its own thread, paced at real time: blocks of 256 samples at
    48 kHz with the phrase's events, until told to stop. From the moment the test asks for it,
    the thread counts its heap allocations and has its locks watched. */
struct AudioThread
{
    AudioThread (juce::AudioProcessor& p, test::LockWatch& w)
        : processor (p),
          watch (w)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        const auto events = phrase();
        const auto loop = (juce::int64) (2.0 * rate);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::unique_ptr<test::AllocationGuard> guard;

        // Every lock of this thread is the watched side, the first blocks' too.
        watch.watch_this_thread();
        const auto started = std::chrono::steady_clock::now();
        for (juce::int64 start = 0; ! stopping; start += block)
        {
            if (counting && guard == nullptr)
            {
                guard = std::make_unique<test::AllocationGuard>();
            }

            midi.clear();
            const auto from = start % loop;
            for (const auto* holder : events)
            {
                const auto at = (juce::int64) std::llround (holder->message.getTimeStamp() * rate);
                if (at >= from && at < from + block)
                    midi.addEvent (holder->message, (int) (at - from));
            }

            processor.processBlock (buffer, midi);

            if (guard != nullptr)
                ++counted_blocks;

            std::this_thread::sleep_until (started + std::chrono::microseconds ((start + block) * 1000000 / (juce::int64) rate));
        }

        watch.stop_watching_this_thread();
        if (guard != nullptr)
            allocations = guard->allocations();
    }

    juce::AudioProcessor& processor;
    test::LockWatch& watch;
    std::atomic<bool> counting { false }, stopping { false };
    std::atomic<int> counted_blocks { 0 };
    std::atomic<std::size_t> allocations { 0 };
    std::thread thread;
};

/** An instance with its own data folders, prepared to play, its editor on the desktop. */
struct OpenEditor
{
    explicit OpenEditor (bool opengl)
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", ! opengl);
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
        test::pump_until ([this] { return ! processor.model->is_loading(); }, test::load_wait_ms);

        editor.reset (processor.createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        // Inside the master layout, which paints on the GL thread in OpenGL mode.
        ui->master->addAndMakeVisible (probe);
        probe.setBounds (ui->master->getLocalBounds());
        mouse = std::make_unique<test::WindowMouse> (*editor, juce::Rectangle<int> (20, 20, 1080, 800));
    }

    ~OpenEditor()
    {
        mouse.reset();
        editor.reset();
    }

    /** The editor's labelled sliders on the screen bound to a modulatable parameter, in the id
        order. */
    std::vector<LabeledSlider*> sliders() const
    {
        std::map<juce::String, LabeledSlider*> by_id;
        for (UiKit::ComponentMap::Iterator it (ui->kit->components); it.next();)
            if (auto* s = dynamic_cast<LabeledSlider*> (it.getValue()))
                if (auto p = s->get_synced_param(); p != nullptr && p->def.modulatable && s->isShowing())
                    by_id[it.getKey()] = s;

        std::vector<LabeledSlider*> found;
        for (auto& [id, s] : by_id)
            found.push_back (s);
        return found;
    }

    /** A drag on the slider, as a user makes it; true when its parameter's value moved. */
    bool drag (LabeledSlider& slider, float distance)
    {
        const auto param = slider.get_synced_param();
        const auto before = param->value->get_value01();
        const auto centre = editor->getLocalArea (&slider, slider.getLocalBounds()).getCentre().toFloat();
        mouse->down (centre);
        for (int step = 1; step <= 6; ++step)
        {
            mouse->drag (centre.translated (0.0f, -distance * (float) step / 6.0f));
            test::pump_messages (15);
        }
        mouse->up (centre.translated (0.0f, -distance));
        test::pump_messages (15);
        return param->value->get_value01() != before;
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    PaintProbe probe;
    std::unique_ptr<test::WindowMouse> mouse;
};

TEST (EditorAudioThread, NeitherAllocatesNorTakesALockWhileTheEditorTicksPaintsAndEdits)
{
    test::park_real_pointer();

    for (const bool opengl : { false, true })
    {
        if (opengl && ! display_offers_opengl())
            continue;
        SCOPED_TRACE (opengl ? "OpenGL" : "software");

        test::LogCapture log;
        OpenEditor open (opengl);
        ASSERT_NE (open.ui, nullptr);
        if (opengl)
        {
            EXPECT_TRUE (test::pump_until ([&] { return open.ui->is_opengl_active(); }, 15000));
        }

        test::LockWatch watch;
        AudioThread audio (open.processor, watch);

        auto shown = open.sliders();
        ASSERT_GE (shown.size(), 4u);
        shown.resize (4);

        // Let what comes into being on the first blocks and edits do so, then count.
        test::pump_messages (500);
        open.drag (*shown.front(), 20.0f);
        test::pump_messages (300);
        audio.counting = true;
        const int paints_before = open.probe.paints.load();

        int moved = 0;
        for (int round = 0; round < 2; ++round)
        {
            for (auto* slider : shown)
            {
                moved += open.drag (*slider, round == 0 ? 40.0f : -60.0f) ? 1 : 0;
                open.editor->repaint();
            }
            test::pump_messages (200);
        }

        // The paints to be counted beside the blocks: the editor paints on its own thread in
        // OpenGL mode, which a busy machine can keep from drawing a frame for seconds.
        auto asked = juce::Time::getMillisecondCounter();
        const bool painted = test::pump_until (
            [&] {
            if (juce::Time::getMillisecondCounter() - asked >= 100)
            {
                open.editor->repaint();
                asked = juce::Time::getMillisecondCounter();
            }
            return open.probe.paints.load() - paints_before > 4;
            },
            20000);

        audio.stop();

        EXPECT_GE (moved, (int) shown.size()) << "the drags reached too few parameters";
        EXPECT_TRUE (painted) << "waited for five paints of the editor while the audio thread ran; it painted "
                              << open.probe.paints.load() - paints_before << " times";
        EXPECT_GT (audio.counted_blocks.load(), 100);
        EXPECT_EQ (audio.allocations.load(), 0u);

        if (test::LockWatch::available())
        {
            std::cout << "audio thread: " << watch.watched_locks() << " locks of its own, " << watch.watched_entries()
                      << " entries in " << audio.counted_blocks.load() << " blocks\n";
            EXPECT_FALSE (watch.overflowed());
            EXPECT_EQ (watch.watched_entries(), 0u) << "the audio thread's first lock entry:\n" << watch.first_watched_stack();
            EXPECT_EQ (watch.shared_locks(), 0u) << "the audio thread's first entry into a shared lock:\n"
                                                 << watch.first_shared_stack() << "another thread's entry into it:\n"
                                                 << watch.first_other_stack();
        }
    }
}

/** Hears a value's change signal and counts the emissions that ran on a thread other than the
    message thread. Subscribed before the other thread starts and after it ended. */
struct OffThreadEmissions : Receiver
{
    ~OffThreadEmissions() override { Receiver::disconnect(); }

    void listen_to (FloatValue& value)
    {
        value._on_value01_changed.connect (this, [this] (float) {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                off_thread.fetch_add (1);
        });
    }

    std::atomic<int> off_thread { 0 };
};

/** The host's wrapper sets a parameter and tells its listeners on the audio thread, while the
    user opens and closes the editor, whose pages subscribe to the parameters' change signals and
    leave them again on the message thread. Nothing may be emitted on the host's thread: the
    change stays in the parameter, and the open editor shows it from its own tick. */
TEST (EditorAudioThread, HostAutomationWhileTheEditorOpensAndClosesReachesTheEditorOnlyThroughItsTick)
{
    OpenEditor open (false);
    ASSERT_NE (open.ui, nullptr);
    auto shown = open.sliders();
    ASSERT_GE (shown.size(), 6u);
    shown.resize (6);

    std::vector<juce::String> ids;
    std::vector<HostFloatParameter*> automated;
    OffThreadEmissions heard;
    for (auto* slider : shown)
    {
        const auto param = slider->get_synced_param();
        auto* host = dynamic_cast<HostParameter*> (param->value.get());
        ASSERT_NE (host, nullptr) << param->def.id << " is a host parameter";
        ids.push_back (param->def.id);
        automated.push_back (host->parameter);
        heard.listen_to (*param->value);
    }
    open.mouse.reset();
    open.editor.reset();
    open.ui = nullptr;

    std::atomic<bool> stop { false };
    std::atomic<int> sweeps { 0 };
    std::thread host_thread ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            for (std::size_t k = 0; k < automated.size(); ++k)
                automated[k]->setValueNotifyingHost ((float) ((i * 7 + (int) k * 13) % 100) / 100.0f);
            sweeps.fetch_add (1);
            std::this_thread::yield();
        }
    });

    for (int cycle = 0; cycle < 8; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (open.processor.createEditor());
        test::pump_messages (40);
        editor.reset();
        test::pump_messages (5);
    }

    // The automation ran while the editors came and went (it is waited for, not timed).
    const bool swept = test::pump_until ([&] { return sweeps.load() > 100; }, 5000);
    stop.store (true);
    host_thread.join();
    ASSERT_TRUE (swept) << "the automating thread made no 100 sweeps within 5 s";
    EXPECT_EQ (heard.off_thread.load(), 0) << "change signals emitted on the automating thread";

    // Automation of an open editor's slider shows once the editor's tick has seen it.
    open.editor.reset (open.processor.createEditor());
    open.ui = dynamic_cast<TheUi*> (open.editor.get());
    ASSERT_NE (open.ui, nullptr);
    const auto param = open.processor.model->get_param (ids.front());
    ASSERT_NE (param, nullptr);
    auto* slider = open.ui->find_labeled_slider<LabeledSlider> (param);
    ASSERT_NE (slider, nullptr) << ids.front() << " has its slider in the reopened editor";

    const float target01 = param->value->get_value01() < 0.5f ? 0.8f : 0.2f;
    std::thread once ([&] { automated.front()->setValueNotifyingHost (target01); });
    once.join();
    const auto target_plain = param->value->value01_to_plain (param->value->get_value01());
    EXPECT_TRUE (test::pump_until ([&] { return std::abs (slider->slider->getValue() - (double) target_plain) < 1.0e-4; }, 3000))
        << "the slider of " << ids.front() << " shows " << slider->slider->getValue() << ", not " << target_plain;
    EXPECT_EQ (heard.off_thread.load(), 0);
}

// The watch itself: a lock two threads take is shared, a lock one thread takes is not, and the
// watched thread's try-locks do not count.
TEST (EditorAudioThread, TheLockWatchTellsSharedLocksFromOwnOnes)
{
    if (! test::LockWatch::available())
        GTEST_SKIP() << "the sanitizer runtime owns the lock entry points";

    juce::CriticalSection shared, own, tried;
    test::LockWatch watch;
    std::thread watched ([&] {
        watch.watch_this_thread();
        {
            const juce::ScopedLock a (shared);
        }
        {
            const juce::ScopedLock b (own);
        }
        {
            const juce::ScopedTryLock c (tried);
        }
        watch.stop_watching_this_thread();
    });
    watched.join();
    {
        const juce::ScopedLock a (shared);
    }
    {
        const juce::ScopedLock c (tried);
    }

    EXPECT_EQ (watch.watched_locks(), 2u);
    EXPECT_EQ (watch.watched_entries(), 2u);
    EXPECT_EQ (watch.shared_locks(), 1u);
    EXPECT_NE (watch.first_shared_stack().find ("tests_ui"), std::string::npos) << watch.first_shared_stack();
}

} // namespace
} // namespace tessaron
