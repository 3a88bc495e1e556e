/*
 * Drives the mouse path recorder of a live processor with made-up mouse events and a clock the
 * test moves, then checks what reaches the scan parameters, the stored state, the undo history and
 * the synthesiser. A gesture runs from mouse_down through mouse_drag to mouse_up, or ends early by
 * a lost drag, a second press or the recorder's destruction. In recording mode it leaves a path of
 * offsets and times and puts the scan position back; otherwise it just moves the scan position.
 * Tests let the initial loading finish before the first gesture.
 */
#include "modulation/path/PathReader.h"
#include "modulation/path/PathRecorder.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaron;

namespace
{

/** An instance over data folders of the test's own, its recorder on a clock the test moves and
    with the unbounded mouse switch recorded instead of thrown. Overlay of 200 x 100 pixels. */
struct PathRecording : ::testing::Test
{
    PathRecording()
    {
        processor = std::make_unique<TheProcessor>();
        // Replaced before any gesture starts, so that recorded times depend on the clock member
        // alone and can be compared exactly.
        recorder().now_ms = [this] { return clock; };
        recorder().set_unbounded_mouse = [this] (bool on) { unbounded.push_back (on); };
    }

    TheModel& model() { return *processor->model; }
    PathRecorder& recorder() { return *model().path_recorder; }
    float value01 (const char* id) { return model().get_param (id)->value->get_value01(); }
    bool playback_on() { return model().synth->path_reader.is_enabled(); }
    // Rebuilt from the state's stored form on each call, so the checks cover what was saved and
    // not the recorder's working copy.
    std::shared_ptr<PathData> stored_path() { return PathData::from_stored (model().plugin_state->get_mouse_path()); }

    static constexpr float w = 200.0f, h = 100.0f;

    test::LogCapture log;
    test::TempFolder user;
    // Set before the processor is made, and built after the folder whose path it needs.
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    // Before the processor: the recorder's end still reads the clock and records the switch.
    juce::int64 clock = 1000000;
    std::vector<bool> unbounded;
    std::unique_ptr<TheProcessor> processor;
};

TEST_F (PathRecording, ARecordedGestureBecomesTheStatesPathWhilePlaybackPausesForIt)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    // Cleared once loading is over, so the undo description read at the end can come only from the
    // gesture.
    model().undo_manager->clearUndoHistory();
    recorder().set_mode (PathRecorder::recording);

    // The middle of the overlay is the middle of the scan range.
    recorder().mouse_down (100.0f, 50.0f, w, h);
    EXPECT_FALSE (playback_on()) << "the synthesiser's path stands still while recording";
    EXPECT_EQ (unbounded, std::vector<bool> { true });
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.5f);
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 0.5f);

    // 40 px right and 20 px up after 250 ms; then far outside the overlay.
    clock += 250;
    // While recording, the full width or height covers half the scan range, and up counts as
    // positive: 40 / 200 * 0.5 = 0.1 and 20 / 100 * 0.5 = 0.1, so both values go from 0.5 to 0.6.
    recorder().mouse_drag (140.0f, 30.0f, w, h);
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.6f);
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 0.6f);
    clock += 500;
    // Far to the left and below, so both axes stop at the lower limit of 0.25 rather than at 0.
    recorder().mouse_drag (-500.0f, 900.0f, w, h);
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.25f) << "recording keeps to the middle half";
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 0.25f);

    clock += 10;
    // The release comes 10 ms after the last drag at the same place and adds no point: the path
    // keeps three points and ends at 0.75 s.
    recorder().mouse_up (-500.0f, 900.0f, w, h);
    EXPECT_TRUE (playback_on());
    EXPECT_EQ (unbounded, (std::vector<bool> { true, false }));
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.5f) << "back where the gesture began";
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 0.5f);
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Set Mouse Path");

    // Offsets from the start: twice the scan movement; times in seconds.
    const auto path = stored_path();
    ASSERT_NE (path, nullptr);
    ASSERT_EQ (path->size(), 3);
    EXPECT_EQ (path->x[0], 0.0f);
    EXPECT_EQ (path->y[0], 0.0f);
    EXPECT_EQ (path->time[0], 0.0f);
    EXPECT_NEAR (path->x[1], 0.2f, 1e-6f);
    EXPECT_NEAR (path->y[1], 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ (path->time[1], 0.25f);
    // The limited position is what gets stored: (0.25 - 0.5) * 2 = -0.5, not the offset of the raw
    // mouse position.
    EXPECT_NEAR (path->x[2], -0.5f, 1e-6f);
    EXPECT_NEAR (path->y[2], -0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (path->last_time, 0.75f);

    // The path must also reach the synthesiser, whose copy is read here separately from the
    // state's.
    const auto published = model().synth->path_data.load();
    ASSERT_NE (published, nullptr);
    EXPECT_FLOAT_EQ (published->duration, 0.75f);
}

TEST_F (PathRecording, AClickWithoutADragStoresAPathThatHoldsItsFirstPoint)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    recorder().set_mode (PathRecorder::recording);
    recorder().mouse_down (30.0f, 80.0f, w, h);
    recorder().mouse_up (30.0f, 80.0f, w, h);

    const auto path = stored_path();
    ASSERT_NE (path, nullptr);
    EXPECT_EQ (path->size(), 1);
    EXPECT_EQ (path->last_time, 0.0f);

    PathSlot slot;
    // A slot and reader of the test's own play the published path, so the running synthesiser is
    // not involved.
    slot.publish_to_both (model().synth->path_data.load());
    PathReader reader (&slot);
    reader.set_sample_rate (48000.0);
    reader.speed = 1.0f;
    reader.adopt();
    for (int i = 0; i < 100; ++i)
    {
        // Starting at 1 makes a read that leaves its outputs untouched fail. A path of one point
        // has no length in time, yet every read must give that point's offset, 0.
        float x = 1.0f, y = 1.0f;
        reader.read_next (x, y);
        ASSERT_EQ (x, 0.0f);
        ASSERT_EQ (y, 0.0f);
    }
}

TEST_F (PathRecording, DirectModeSetsTheScanPositionAsOneUndoStep)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    model().undo_manager->clearUndoHistory();
    const auto before = model().plugin_state->get_mouse_path();

    recorder().mouse_down (100.0f, 50.0f, w, h);
    // The scale is the same as in recording but the limits are the full range: 200 px left of the
    // middle is 200 / 200 * 0.5 = 0.5, which takes the value from 0.5 to exactly 0.
    recorder().mouse_drag (-100.0f, 150.0f, w, h);
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.0f) << "half the width beyond the left edge";
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 0.0f);
    recorder().mouse_drag (300.0f, -50.0f, w, h);
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 1.0f);
    EXPECT_FLOAT_EQ (value01 ("scan_y"), 1.0f);
    recorder().mouse_up (300.0f, -50.0f, w, h);

    EXPECT_TRUE (unbounded.empty()) << "only a recording frees the mouse";
    EXPECT_TRUE (playback_on());
    EXPECT_EQ (model().plugin_state->get_mouse_path(), before);

    // The parameter tree takes the values on its own timer, into the gesture's transaction.
    ASSERT_TRUE (test::pump_until ([this] { return model().undo_manager->canUndo(); }, 3000));
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Change X/Y/SIZE/FORM.");
}

TEST_F (PathRecording, ALostDragOrTheRecordersEndFreesTheMouseAndFinishesTheRecording)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    recorder().set_mode (PathRecorder::recording);
    recorder().mouse_down (100.0f, 50.0f, w, h);
    clock += 100;
    recorder().mouse_drag (120.0f, 50.0f, w, h);
    // Ends the gesture as a release would: the mouse is freed, the two points are stored and the
    // scan position goes back.
    recorder().drag_lost();
    EXPECT_EQ (unbounded, (std::vector<bool> { true, false }));
    EXPECT_FALSE (recorder().is_mouse_down());
    EXPECT_TRUE (playback_on());
    ASSERT_NE (stored_path(), nullptr);
    EXPECT_EQ (stored_path()->size(), 2);
    EXPECT_FLOAT_EQ (value01 ("scan_x"), 0.5f);

    // A second press without a release ends the first gesture before it begins.
    recorder().mouse_down (100.0f, 50.0f, w, h);
    recorder().mouse_down (100.0f, 50.0f, w, h);
    // The first pair is the lost drag. The next press adds true, and the one after it adds false
    // for the gesture it ends, then true for its own. That last gesture is still open when the
    // fixture is torn down.
    EXPECT_EQ (unbounded, (std::vector<bool> { true, false, true, false, true }));

    // An overlay that goes away mid-drag.
    std::vector<bool> own;
    int finished = 0;
    Receiver receiver;
    {
        // Shares the model's parameters and undo manager but has callbacks of its own. What those
        // callbacks write to is declared outside the block, since the destructor still calls them.
        PathRecorder other (*model().param_registry, model().undo_manager);
        other.set_unbounded_mouse = [&own] (bool on) { own.push_back (on); };
        other._on_recording_finished.connect (&receiver, [&finished] { ++finished; });
        other.set_mode (PathRecorder::recording);
        other.mouse_down (10.0f, 10.0f, w, h);
    }
    EXPECT_EQ (own, (std::vector<bool> { true, false }));
    EXPECT_EQ (finished, 1);
}

} // namespace
