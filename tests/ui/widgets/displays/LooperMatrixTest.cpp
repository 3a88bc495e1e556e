/*
 * Checks a display of six rows and six columns of dots: a function given to it returns one column
 * per row, and the dot in that column is lit. The tests size the widget first so that dot_bounds
 * is filled, call timerCallback by hand to fetch a state, then look at cells or at a painted
 * image. The last test takes its state from a looper that another thread is processing at the same
 * time.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "dsp/core/Buffer.h"
#include "fx/delay/MicroLooper.h"
#include "ui/widgets/displays/LooperMatrix.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

using test::paint_of;

const juce::Colour lit (0xff00c000);   // green
const juce::Colour unlit (0xff404040); // shade4

struct Matrix : test::EditorFixture
{
    LooperMatrix::StateFunction returning (const juce::Array<int>& state)
    {
        return [this, state] (int columns) {
            ++calls;
            asked_columns = columns;
            return state;
        };
    }

    int calls = 0;
    int asked_columns = -1;
};

TEST_F (Matrix, DotsAreCentredInTheirCells)
{
    LooperMatrix m (editor.get(), returning ({}));
    m.setSize (120, 60);
    ASSERT_EQ (m.dot_bounds.size(), 36);
    // A cell is 120 / 6 = 20 wide and 60 / 6 = 10 high. The dot is 5 across, half the smaller
    // side, so its left edge is at (20 - 5) / 2 = 7.5 and its top at (10 - 5) / 2 = 2.5.
    EXPECT_EQ (m.dot_bounds[0], juce::Rectangle<float> (7.5f, 2.5f, 5.0f, 5.0f));
    EXPECT_EQ (m.dot_bounds[1 * 6 + 2], juce::Rectangle<float> (47.5f, 12.5f, 5.0f, 5.0f));
    EXPECT_EQ (m.dot_bounds[35], juce::Rectangle<float> (107.5f, 52.5f, 5.0f, 5.0f));

    m.size = 1.0f;
    m.setSize (121, 61);
    EXPECT_EQ (m.dot_bounds.size(), 36) << "a resize replaces the dots";
    EXPECT_FLOAT_EQ (m.dot_bounds[7].getWidth(), 61.0f / 6.0f) << "the smaller side of a cell";
    EXPECT_EQ (m.dot_bounds[7].getCentre(), juce::Point<float> (121.0f * 1.5f / 6.0f, 61.0f * 1.5f / 6.0f));
}

TEST_F (Matrix, TheStateLightsOneDotPerRow)
{
    LooperMatrix m (editor.get(), returning ({ 2, -1, 0, 5, 5, 1 }));
    m.setSize (120, 60);
    m.timerCallback();
    EXPECT_EQ (asked_columns, 6);

    const auto image = paint_of (m);
    const int lit_columns[] = { 2, -1, 0, 5, 5, 1 };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
        {
            const auto centre = m.dot_bounds[r * 6 + c].getCentre().toInt();
            EXPECT_EQ (image.getPixelAt (centre.x, centre.y), c == lit_columns[r] ? lit : unlit)
                << "row " << r << ", column " << c;
        }
}

TEST_F (Matrix, OnlyAChangedStateRepaints)
{
    juce::Array<int> state { 0, 1, 2, 3, 4, 5 };
    LooperMatrix m (editor.get(), [&] (int) { return state; });
    m.setSize (120, 60);

    m.timerCallback();
    const auto first = m.cells;
    m.timerCallback();
    EXPECT_EQ (m.cells, first) << "the same state twice keeps what was drawn";

    // The lambda holds state by reference, so the next tick sees this edit, while first must still
    // read 0 to 5.
    state.set (3, -1);
    m.timerCallback();
    EXPECT_NE (m.cells, first);
    EXPECT_EQ (*first, juce::Array<int> ({ 0, 1, 2, 3, 4, 5 })) << "a drawn state is replaced, never changed";
}

TEST_F (Matrix, AStateOfAnotherSizeLightsNothing)
{
    // Five, none and seven entries, each a valid column: a display that used whatever entries fit
    // would light dots here.
    for (const auto& state :
         { juce::Array<int> { 1, 1, 1, 1, 1 }, juce::Array<int> {}, juce::Array<int> { 0, 0, 0, 0, 0, 0, 0 } })
    {
        LooperMatrix m (editor.get(), returning (state));
        m.setSize (120, 60);
        m.timerCallback();
        EXPECT_EQ (test::count_shade (paint_of (m), lit), 0) << state.size() << " entries";
        // A dot 5 across covers about 19.6 pixels; asking for 10 per dot leaves room for blended
        // edge pixels.
        EXPECT_GT (test::count_shade (paint_of (m), unlit), 36 * 10);
    }
}

TEST_F (Matrix, ReadsTheLoopersPositionsWhileTheAudioThreadPlays)
{
    MicroLooper looper (6, 1000.0f, 1000.0f);
    looper.prepare (48000.0);
    looper.set_params (0.5f, 200.0f, 100.0f, 1.0f, false);

    // Runs inside timerCallback on this thread while the audio thread is in process. It has to
    // return six entries, since a list of another length lights nothing.
    LooperMatrix m (editor.get(), [&looper] (int columns) {
        juce::Array<int> cells;
        for (int i = 0; i < looper.pairs; ++i)
            cells.add (looper.line_progress (i, columns));
        return cells;
    });
    m.setSize (120, 60);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        std::vector<float> l (32, 0.1f), r (32, -0.1f);
        while (! stop)
        {
            auto io = StereoBuffer::view (l.data(), r.data(), 32);
            looper.process (io, 32);
        }
    });

    // At least 200 reads; then on until a window has opened, which on a loaded machine can take
    // the audio thread far longer than the 200 ms of the reads.
    bool some_lit = false;
    const auto give_up = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    for (int i = 0; i < 200 || (! some_lit && juce::Time::getMillisecondCounterHiRes() < give_up); ++i)
    {
        m.timerCallback();
        for (int c : *m.cells)
        {
            EXPECT_GE (c, -1);
            EXPECT_LT (c, 6);
            some_lit = some_lit || c >= 0;
        }
        juce::Thread::sleep (1);
    }
    // The thread uses looper by reference, so it must be joined before looper goes out of scope.
    stop = true;
    audio.join();
    EXPECT_TRUE (some_lit) << "open windows show where they play";
}

} // namespace
} // namespace tessaron
