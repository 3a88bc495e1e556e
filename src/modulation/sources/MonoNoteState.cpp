/*
 * Keeps the single pitch line of mono play: which voice sounds, which voice leads, which notes are
 * held, and a linear glide between pitches. Note events choose the leading voice and set the
 * glide's target, while next_glide_value hands out one pitch per cell. Steps skipped by the
 * renderer are only counted at first. They must be applied before the glide is changed, so the
 * methods that move its target catch up first.
 */
#include "modulation/sources/MonoNoteState.h"

#include <cmath>
#include <limits>

namespace tessaron
{

//==============================================================================
bool LinearGlide::approximately_equal (double a, double b)
{
    // Infinite values are compared directly, since the difference of two equal infinities is NaN
    // and would fail the tests below.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const double diff = std::abs (a - b);
    return diff <= std::numeric_limits<double>::min()
        || diff <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// The step count is rounded down: 1000 steps per second for 0.5 seconds gives 500. A ramp in
// progress ends at its target, so a caller that wants to keep it must save and restore both
// values.
void LinearGlide::reset (double rate, double seconds)
{
    const double steps = rate * seconds;
    // A NaN or negative time (or rate) means no ramp rather than an undefined step count.
    steps_per_ramp = std::isfinite (steps) && steps > 0.0
                       ? (int) std::min (std::floor (steps), (double) std::numeric_limits<int>::max())
                       : 0;
    set_current_and_target_value (target);
}

void LinearGlide::set_current_and_target_value (double v)
{
    current = target = v;
    countdown = 0;
}

void LinearGlide::set_target_value (double v)
{
    if (approximately_equal (v, target))
        return;

    if (steps_per_ramp <= 0)
    {
        set_current_and_target_value (v);
        return;
    }

    // A ramp starts from the present value and gets the full step count, even when it replaces an
    // unfinished one. From 60 to 72 in 4 steps, the values read are 63, 66, 69 and 72.
    target = v;
    countdown = steps_per_ramp;
    step = (target - current) / countdown;
}

double LinearGlide::get_next_value()
{
    if (countdown <= 0)
        return target;

    --countdown;
    // The last step returns the target itself, so rounding errors from the additions do not
    // remain.
    current = countdown > 0 ? current + step : target;
    return current;
}

void LinearGlide::skip (int n)
{
    if (n >= countdown)
    {
        set_current_and_target_value (target);
        return;
    }

    current += n * step;
    countdown -= n;
}

//==============================================================================
HeldNotes::HeldNotes (int n)
{
    for (int i = 0; i < n; ++i)
    {
        flags.add (false);
        values.add (-1.0);
    }
}

void HeldNotes::press (int v, double value)
{
    // A second press of a held slot is ignored, which keeps held_count equal to the number of set
    // flags.
    if (! in_range (v) || flags.getUnchecked (v))
        return;

    flags.setUnchecked (v, true);
    values.setUnchecked (v, value);
    ++held_count;
}

void HeldNotes::release (int v)
{
    if (! in_range (v) || ! flags.getUnchecked (v))
        return;

    // The pitch stays in its slot after a release; only the flag and the count change.
    flags.setUnchecked (v, false);
    --held_count;
}

void HeldNotes::set_value (int v, double value)
{
    if (in_range (v))
        values.setUnchecked (v, value);
}

void HeldNotes::forget_value (int v)
{
    set_value (v, -1.0);
}

bool HeldNotes::is_held (int v) const
{
    return in_range (v) && flags.getUnchecked (v);
}

double HeldNotes::get_value (int v) const
{
    return in_range (v) ? values.getUnchecked (v) : 0.0;
}

void HeldNotes::clear()
{
    held_count = 0;
    for (auto& f : flags)
        f = false;
}

// Finds the held slot closest in pitch to slot v, leaving out v itself. With 60 in v and 55 and 64
// held, the slot with 64 wins, 4 against 5. On a tie the lower slot wins, and -1 means no other
// slot is held.
int HeldNotes::nearest (int v) const
{
    const double reference = get_value (v);
    double best = 40000.0;
    int result = -1;

    for (int j = 0; j < values.size(); ++j)
    {
        if (j == v || ! is_held (j))
            continue;

        const double d = std::abs (values.getUnchecked (j) - reference);
        if (d < best)
        {
            best = d;
            result = j;
        }
    }

    return result;
}

//==============================================================================
MonoNoteState::MonoNoteState (int voice_count)
    : voice_slots (voice_count),
      held (voice_count)
{
}

void MonoNoteState::set_on (bool mono)
{
    if (mono == on)
        return;

    on = mono;
    reset();
}

void MonoNoteState::set_glide_time (float seconds)
{
    const double t = (double) seconds;

    if (t == glide_time)
        return;

    // Resetting the glide jumps to its target, so the present value and the target are saved first
    // and set again afterwards. The remaining distance then takes the full new time.
    catch_up_glide();
    const double c = glide.get_current_value();
    const double target = glide.get_target_value();
    glide_time = t;
    glide.reset (sample_rate, glide_time);
    glide.set_current_and_target_value (c);
    glide.set_target_value (target);
    cell_taken = false;
}

void MonoNoteState::set_sample_rate (double rate)
{
    sample_rate = rate;
    cell_skipped = 0;
    glide.reset (sample_rate, glide_time);
    glide.set_current_and_target_value (60.0);
    cell_taken = false;
}

void MonoNoteState::reset()
{
    sounding_voice = current_voice = -1;
    held.clear();
    cell_taken = false;
}

void MonoNoteState::note_started (int v, double note)
{
    // A voice outside the record could never be cleared again: it would hold the line for good.
    if (! on || v < 0 || v >= held.size())
        return;

    if (sounding_voice == -1)
        sounding_voice = current_voice = v;

    catch_up_glide();
    // The held count is tested before this note is pressed. A first note therefore jumps to its
    // pitch, and a glide needs another key still held.
    if (glide_on && held.count() > 0)
        glide.set_target_value (note);
    else
        glide.set_current_and_target_value (note);

    current_voice = v;
    held.press (v, note);
    cell_taken = false;
}

void MonoNoteState::note_released (int v)
{
    if (! on || ! held.is_held (v))
        return;

    if (v == current_voice)
    {
        // The lead passes to the held note nearest in pitch. When none is left the voice stays
        // current, so its release still has a pitch line to follow. The glide target is not
        // changed here; it moves when the new leader reports its pitch.
        const int n = held.nearest (v);
        if (n != -1)
            current_voice = n;
    }

    held.release (v);
}

void MonoNoteState::note_cleared (int v)
{
    if (! on)
        return;

    // Clearing the sounding voice ends the line, even if another voice had taken the lead.
    if (v == sounding_voice)
        sounding_voice = current_voice = -1;

    held.forget_value (v);
    held.release (v);
}

void MonoNoteState::set_note_value (int v, double pitch)
{
    if (! on)
        return;

    // Stored for voices that do not lead as well, so a later search for the nearest note uses
    // their latest pitch.
    held.set_value (v, pitch);

    if (v != current_voice)
        return;

    // The pitch the voice reports every piece moves the line only when it changed.
    const bool moves = glide_on ? ! LinearGlide::approximately_equal (pitch, glide.get_target_value())
                                : glide.get_current_value() != pitch || glide.get_target_value() != pitch;
    if (! moves)
        return;

    // The sounding voice keeps the pitch it took for the cell: a voice that reports after it (a
    // later voice, or a later piece of the cell) moves the line from the next cell on, as it does
    // when the cell is rendered whole.
    catch_up_glide();
    if (glide_on)
        glide.set_target_value (pitch);
    else
        glide.set_current_and_target_value (pitch);
}

// The glide advances at most once per cell, and further calls return the same pitch until
// cell_taken is cleared. Without a current voice the answer is -1, and no step is used up.
double MonoNoteState::next_glide_value()
{
    if (current_voice == -1)
        return -1.0;

    if (! cell_taken)
    {
        cell_value = glide.get_next_value();
        cell_taken = true;
    }
    return cell_value;
}

// Skipped steps add up across the pieces of a cell and are applied at its end, or earlier when a
// note or glide time change needs the true position.
void MonoNoteState::skip_glide (int n, bool ends_cell)
{
    if (on)
        cell_skipped += n;
    if (ends_cell)
    {
        catch_up_glide();
        cell_taken = false;
    }
}

// Applies the owed steps along the old ramp. Setting a new target first would count them against
// the new ramp instead.
void MonoNoteState::catch_up_glide()
{
    if (cell_skipped > 0)
        glide.skip (cell_skipped);
    cell_skipped = 0;
}

} // namespace tessaron
