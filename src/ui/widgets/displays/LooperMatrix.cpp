/*
 * Polls the looper state and shows it as a grid of dots with at most one lit per row. The timer
 * stores a changed state and asks for a repaint, resized works out the dots' rectangles, and paint
 * combines the two. Painting therefore never calls the state function.
 */
#include "ui/widgets/displays/LooperMatrix.h"

#include <cmath>

namespace tessaron
{

LooperMatrix::LooperMatrix (PluginUi* editor_ui, StateFunction function)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      state_function (std::move (function))
{
    setInterceptsMouseClicks (false, false);
    startTimer (50);
    add_string_param ("off_clr", &off_clr.name);
    add_string_param ("on_clr", &on_clr.name);
    add_float_param ("size", &size);
}

LooperMatrix::~LooperMatrix()
{
    stopTimer();
    Receiver::disconnect();
}

void LooperMatrix::timerCallback()
{
    if (! state_function)
        return;

    const auto state = state_function (columns);

    if (state == *cells)
        return;

    // The array is replaced, not edited, so whoever holds the earlier pointer keeps an unchanged
    // state.
    cells = std::make_shared<const juce::Array<int>> (state);
    repaint();
}

void LooperMatrix::resized()
{
    // At 120 by 60 with size 0.5, cells are 20 by 10 and d is 5, so the second dot of row 0 starts
    // at x = 27.5, y = 2.5.
    const int W = getWidth();
    const int H = getHeight();
    const float cw = (float) W / (float) columns;
    const float ch = (float) H / (float) rows;
    // A dot never outgrows the widget, whatever size the layout gives.
    const float d = juce::jmin (juce::jmin (cw, ch) * (std::isfinite (size) ? size : 0.0f), (float) juce::jmax (W, H));

    dot_bounds.clearQuick();

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            dot_bounds.add (
                { (float) (W * c) / (float) columns + (cw - d) / 2.0f, (float) (H * r) / (float) rows + (ch - d) / 2.0f, d, d });
}

void LooperMatrix::paint (juce::Graphics& g)
{
    const auto on = on_clr.colour();
    const auto off = off_clr.colour();
    const auto state = cells;

    for (int r = 0; r < rows; ++r)
    {
        // An array of another length than rows lights nothing, since no column equals -1.
        const int lit = state->size() == rows ? state->getUnchecked (r) : -1;

        for (int c = 0; c < columns; ++c)
        {
            const int index = r * columns + c;
            if (index >= dot_bounds.size())
                continue;

            const auto dot = dot_bounds.getUnchecked (index);
            if (! (dot.getWidth() > 0.0f))
                continue;

            g.setColour (c == lit ? on : off);
            g.fillEllipse (dot);
        }
    }
}

} // namespace tessaron
