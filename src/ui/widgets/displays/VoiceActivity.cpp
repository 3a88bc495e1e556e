/*
 * Draws voice states as a grid of dots from a polled snapshot. A tick reads the source into a
 * reused vector, and only a difference or the force flag publishes a new immutable snapshot and
 * repaints. Painting takes the states from that snapshot but asks the source for the polyphony
 * limit directly, so a change of the limit alone needs the flag to show.
 */
#include "ui/widgets/displays/VoiceActivity.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** Grid sizes come from the layout; anything past this many cells is not a voice grid. */
constexpr float max_cells_per_side = 256.0f;
} // namespace

VoiceActivity::VoiceActivity (PluginUi* editor_ui, VoiceActivitySource voice_source)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      source (std::move (voice_source))
{
    add_string_param ("active_clr", &active_clr.name);
    add_string_param ("inactive_clr", &inactive_clr.name);
    add_string_param ("semiactive_clr", &semiactive_clr.name);
    add_float_param ("n_rows", &n_rows);
    add_float_param ("n_cols", &n_cols);
    add_float_param ("space", &space);

    // The first snapshot must exist before a tick or a paint, since both dereference it unchecked.
    read_states (reading);
    states = std::make_shared<const Snapshot> (reading);
    startTimer (100);
}

VoiceActivity::~VoiceActivity()
{
    stopTimer();
}

void VoiceActivity::read_states (Snapshot& into) const
{
    // Multiplied as double and capped before the cast, so a huge layout size cannot overflow the
    // int. 2 x 12 gives 24 cells; with 16 voices, 16 states are read.
    const auto cells = (double) n_rows * (double) n_cols;
    const int n = std::isfinite (cells) && cells >= 1.0 ? (int) juce::jmin (cells, 1.0e6) : 0;
    const int voices = source.voice_count ? juce::jmax (0, source.voice_count()) : 0;
    const int count = juce::jmin (n, voices);

    into.assign ((std::size_t) count, 0);
    for (int i = 0; i < count; ++i)
    {
        const auto s = source.voice_state ? source.voice_state (i) : 0;
        into[(std::size_t) i] = s == 2 ? 2 : (s != 0 ? 1 : 0);
    }
}

void VoiceActivity::timerCallback()
{
    read_states (reading);
    if (! force_refresh && reading == *states)
        return;

    force_refresh = false;
    states = std::make_shared<const Snapshot> (reading);
    repaint();
}

void VoiceActivity::paint (juce::Graphics& g)
{
    const auto snapshot = states;
    const auto limit = juce::jmin (source.polyphony_limit ? source.polyphony_limit() : 24, 24);

    if (! (n_rows > 0.0f) || ! std::isfinite (n_rows) || ! std::isfinite (n_cols) || ! std::isfinite (space))
        return;

    // a grid too large to be a voice grid would never finish drawing
    const auto rows = juce::jmin (n_rows, max_cells_per_side);
    const auto cols = juce::jmin (n_cols, max_cells_per_side);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The grid's extent in dot diameters: 12 columns at space 0.5 take 5.5 + 12 = 17.5, 2 rows
    // take 2.5. In 350 x 100 pixels the smaller quotient, 350 / 17.5 = 20, is the diameter, and y0
    // becomes 25.
    const auto cols_ = (cols - 1.0f) * space + cols;
    const auto rows_ = (rows - 1.0f) * space + rows;
    const auto d = juce::jmin (w / cols_, h / rows_);
    const auto x0 = (w - d * cols_) / 2.0f;
    const auto y0 = (h - d * rows_) / 2.0f;
    const auto size = (int) snapshot->size();

    int i = 0;
    for (int r = 0; (float) r < rows; ++r)
    {
        for (int c = 0; (float) c < cols; ++c)
        {
            const juce::Rectangle<float> dot (x0 + (float) c * d + (float) c * d * space,
                                              y0 + (float) r * d + (float) r * d * space, d, d);
            const int s = i < size ? (*snapshot)[(std::size_t) i] : 0;

            if (s >= 2)
            {
                g.setColour (semiactive_clr.colour());
                g.drawEllipse (dot, 1.0f);
            }
            else
            {
                g.setColour (s == 1 ? active_clr.colour() : (i < limit ? inactive_clr.colour() : disabled_clr.colour()));
                g.fillEllipse (dot);
            }

            // Cells after the last voice stay empty. With an empty snapshot this never matches, as
            // i is at least 1 here, so the whole grid is drawn as free or disabled dots.
            if (++i == size)
                return;
        }
    }
}

} // namespace tessaron
