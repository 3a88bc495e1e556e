/*
 * Records a stereo input into pairs of feedback delay lines and lets each pair be heard through a
 * gate that opens and shuts on its own clock. For each sample a line steps its envelope, takes up
 * the requested direction if a window just opened, reads its taps, writes input plus feedback and
 * outputs the gated tap. The lines are then summed, high-passed and blended with the dry input.
 * Timing changes reach an envelope at its state changes, not in between. Calling prepare sizes the
 * lines and sets the rate behind all timing, so it comes before processing; the skip methods move
 * the same clocks through silence.
 */
#include "fx/delay/MicroLooper.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

namespace
{
constexpr juce::int64 hold_seed = 4831294;
constexpr juce::int64 gap_seed = 437467289;

int ms_to_samples (float ms, double rate) noexcept
{
    // Truncates toward zero, so a time shorter than one sample becomes 0; 120 ms at 48000 Hz gives
    // 5760.
    return (int) ((double) ms * rate * 0.001);
}
} // namespace

//==============================================================================
float LooperEnvelope::step() noexcept
{
    // The count falls before it is tested, so a stage of 0 samples still lasts one call, which
    // cycle_samples relies on. The initial -1 opens the window at the first call.
    --countdown;
    triggered = false;

    if (countdown <= 0)
    {
        switch (state)
        {
            case 0:
                gain.ramp_length = ramp_steps_for (fade_ms / 1000.0f, sample_rate);
                gain.settle_at (0.0f);
                gain.set_target (1.0f);
                window_count = 0;
                triggered = true;
                state = 1;
                countdown = ms_to_samples (hold_ms, sample_rate);
                // The window lasts through the closing fade too: 120 ms of hold and 500 ms of fade
                // at 48000 Hz make 5760 + 24000 = 29760 samples.
                window_length = countdown + ms_to_samples (fade_ms, sample_rate);
                break;
            case 1:
                gain.update (0.0f);
                state = 2;
                countdown = ms_to_samples (tail_ms, sample_rate);
                break;
            default:
                state = 0;
                countdown = ms_to_samples (gap_ms, sample_rate);
                break;
        }
    }

    if (window_length > 0)
    {
        // The opening sample already counts as 1, and a full count zeroes the length, so an open
        // window is published with a count from 1 to length - 1.
        ++window_count;

        if (window_count >= window_length)
            window_length = 0;
    }

    publish_window();
    return gain.next();
}

std::int64_t LooperEnvelope::advance (std::int64_t k) noexcept
{
    if (k <= 0)
        return 0;

    // Needs k below the countdown: at least one sample then remains, and the state change is left
    // to a later step. A larger k would run past a change without making it.
    countdown -= (int) k;
    triggered = false;

    if (window_length > 0)
    {
        // Summed in 64 bits and cut at the length, so a long skip cannot overflow the int count.
        window_count = (int) std::min<std::int64_t> ((std::int64_t) window_count + k, window_length);

        if (window_count >= window_length)
            window_length = 0;

        publish_window();
    }

    std::int64_t open = 0;

    if (gain.is_ramping())
    {
        if (k < gain.steps_left)
        {
            // A ramp left part-way: its steps one by one, so that the value is the one the
            // samples would have left (at most one fade, 0.5 s).
            for (std::int64_t i = 0; i < k; ++i)
                open += gain.next() > 0.0f ? 1 : 0;
            return open;
        }

        // A ramp that finishes lands exactly on its target: up from the gate's shut value all
        // its steps are open, down to zero all but the last.
        const int steps = gain.steps_left;
        // With 10 steps left and k = 25, a rising gate yields 10 + 15 = 25 open samples and a
        // falling one 9 + 0 = 9.
        open += gain.target > 0.0f ? steps : steps - 1;
        gain.value = gain.target;
        gain.steps_left = 0;
        k -= steps;
    }

    return gain.target > 0.0f ? open + k : open;
}

void LooperEnvelope::publish_window() noexcept
{
    shown.store (pack (window_length, window_count), std::memory_order_relaxed);
}

LooperEnvelope::ShownWindow LooperEnvelope::shown_window() const noexcept
{
    const auto word = shown.load (std::memory_order_relaxed);
    // Narrowing to 32 bits first drops the other half of the word and brings a stored -1 back as
    // -1.
    return { (int) (std::uint32_t) (word >> 32), (int) (std::uint32_t) word };
}

std::int64_t LooperEnvelope::cycle_samples() const noexcept
{
    // Each stage counts at least 1, as step spends at least one call on it. Hold 120, tail 560 and
    // gap 320 ms at 48000 Hz give 5760 + 26880 + 15360 = 48000.
    const auto stage = [this] (float ms) { return std::max<std::int64_t> (1, ms_to_samples (ms, sample_rate)); };
    return stage (hold_ms) + stage (tail_ms) + stage (gap_ms);
}

void LooperEnvelope::prepare (double rate) noexcept
{
    sample_rate = rate;
    gain.ramp_length = ramp_steps_for (gain.ramp_time, rate);
    // Ends a running ramp on its target, because its remaining steps were counted at the old rate.
    gain.value = gain.target;
    gain.steps_left = 0;
    gain.rate = rate;
}

//==============================================================================
void LooperLine::prepare (double rate)
{
    sample_rate = rate;
    envelope.prepare (rate);
    // Adds 10 ms and 32 samples of margin to the longest delay: 1000 ms at 48000 Hz gives 48512
    // samples.
    delay.prepare_samples ((int) (((double) max_ms + 10.0) * rate * 0.001 + 32.0));
    delay.clear();
    play_tap.set_samples ((float) ((double) play_ms * rate * 0.001));
    loop_tap.set_samples ((float) ((double) loop_ms * rate * 0.001));
}

void LooperLine::reset() noexcept
{
    envelope.gain.jump = true;
    envelope.state = 0;
    // A reset line waits a full gap before it opens, unlike a new one, whose countdown of -1 opens
    // at once.
    envelope.countdown = ms_to_samples (envelope.gap_ms, envelope.sample_rate);
    // The line now waits for its next window: the one it played is gone, and the grid must not
    // show it running on over the emptied loop.
    envelope.window_length = 0;
    envelope.publish_window();
    delay.clear();
}

void LooperLine::process (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The gate steps before the taps are read, so the sample that opens a window already plays
        // in the new direction.
        const float g = envelope.step();

        if (envelope.triggered)
        {
            if (reverse_request)
                play_tap.set_samples (std::abs (play_ms));

            // The direction is latched at the opening: a request that changes during a window
            // waits for the next one.
            reverse.store (reverse_request, std::memory_order_relaxed);
        }

        const float x = samples[i];
        const float p = delay.read (play_tap.whole, play_tap.frac);
        const float l = delay.read (loop_tap.whole, loop_tap.frac);
        // Written whether the gate is open or shut, so the loop goes on recording while the line
        // is silent.
        delay.write (x + l * feedback);
        samples[i] = p * g;

        // Backwards at normal speed: the recording moves on by one while the tap steps back two.
        if (g > 0.0f && reverse.load (std::memory_order_relaxed))
            play_tap.add (2.0f);
    }
}

// Alternates between stretches without a state change, which advance takes in one go, and single
// calls of step for the changes. The tap must move by the same rule as in process, two samples per
// open sample.
void LooperLine::skip (std::int64_t n) noexcept
{
    bool cycled = false;

    while (n > 0)
    {
        // The samples before the next change of state, then the change itself.
        const auto plain = std::min<std::int64_t> (n, std::max (0, envelope.countdown - 1));
        if (plain > 0)
        {
            const auto open = envelope.advance (plain);
            if (open > 0 && reverse.load (std::memory_order_relaxed))
                play_tap.add (2.0f * (float) open);
            n -= plain;
        }

        if (n == 0)
            break;

        const float g = envelope.step();
        --n;

        if (envelope.triggered)
        {
            if (reverse_request)
                play_tap.set_samples (std::abs (play_ms));

            reverse.store (reverse_request, std::memory_order_relaxed);

            // From one opening on, the gate repeats itself exactly: whole cycles change nothing.
            if (! cycled)
            {
                cycled = true;
                // The opening sample is already taken off n, so a cycle of 48000 turns 100000
                // remaining samples into 4000. A backwards tap is set anew at each opening, so
                // dropping whole cycles does not alter it, and the loop stays short for a huge n.
                n %= envelope.cycle_samples();
            }
        }

        if (g > 0.0f && reverse.load (std::memory_order_relaxed))
            play_tap.add (2.0f);
    }
}

//==============================================================================
MicroLooper::MicroLooper (int pairs_, float spread_ms_, float hold_base)
    : pairs (std::max (pairs_, 0)),
      spread_ms (spread_ms_),
      left_lines (new LooperLine[(size_t) std::max (pairs_, 0)]),
      right_lines (new LooperLine[(size_t) std::max (pairs_, 0)])
{
    // The seed and the order of draws match those for the hold times in set_params, so a pair gets
    // the same r for its line length as for its hold.
    juce::Random random (hold_seed);

    for (int i = 0; i < pairs; ++i)
    {
        const float r = random.nextFloat();
        // Covers the travel of a backwards tap, two samples per sample, over a hold of 1.5 times
        // hold_base plus its 0.3 fade: a hold_base of 400 gives 2 * 780 = 1560 ms, before the
        // spread.
        const float max_ms = r * spread_ms + 2.0f * std::max (hold_base * 1.5f * 1.3f, 500.0f);
        left_lines[(size_t) i].max_ms = max_ms;
        right_lines[(size_t) i].max_ms = max_ms;
    }
}

void MicroLooper::set_params (float feedback, float hold_scale, float gap_scale, float wet_amount, bool reverse) noexcept
{
    // NaN is tested first because clamp would let it through, and it would then circulate in the
    // loops.
    const float fb = std::isnan (feedback) ? 0.0f : std::clamp (feedback, -1.0f, 1.0f);

    for (int i = 0; i < pairs; ++i)
        for (auto* line : { &left_lines[(size_t) i], &right_lines[(size_t) i] })
        {
            line->feedback = fb;
            line->reverse_request = reverse;
        }

    if (hold_scale != last_hold_scale)
    {
        // Reseeding gives each pair the same r at every change, so a new scale stretches the
        // rhythm instead of reshuffling it. With r = 0.25 and a scale of 400 the hold is 300 ms
        // and the fade 90 ms.
        juce::Random random (hold_seed);

        for (int i = 0; i < pairs; ++i)
        {
            const float hold = (random.nextFloat() + 0.5f) * hold_scale;
            const float fade = std::clamp (0.3f * hold, 50.0f, 500.0f);

            for (auto* line : { &left_lines[(size_t) i], &right_lines[(size_t) i] })
            {
                line->envelope.hold_ms = hold;
                line->envelope.fade_ms = fade;
            }
        }
    }

    if (gap_scale != last_gap_scale)
    {
        juce::Random random (gap_seed);

        for (int i = 0; i < pairs; ++i)
        {
            // Both lines of a pair share these draws and so open together. At a gap_scale of 1000,
            // r1 = r2 = 0.5 gives a gap of 490 ms and a tail of 300 ms.
            const float r1 = random.nextFloat();
            const float r2 = random.nextFloat();

            for (auto* line : { &left_lines[(size_t) i], &right_lines[(size_t) i] })
            {
                line->envelope.gap_ms = (r1 + 0.2f) * gap_scale * 0.7f;
                line->envelope.tail_ms = (r2 + 0.5f) * gap_scale * 0.3f;
            }
        }
    }

    last_hold_scale = hold_scale;
    last_gap_scale = gap_scale;
    wet.update (wet_amount);

    // Estimates how many windows are open at once, to level the sum by the inverse. Hold 400, gap
    // 400 and four pairs give 400 / 920 * 4 = 1.74, so k is 0.575. With no pairs, or with both
    // scales at 0 (NaN), the comparison below fails and k is 1.
    const float share = hold_scale / (1.3f * gap_scale + hold_scale) * (float) pairs;
    const float k = share > 0.0f ? 1.0f / share : 1.0f;
    // The limits keep the level from being raised above 1 or cut below a quarter, however many
    // pairs there are.
    norm.update (std::clamp (std::isnan (k) ? 1.0f : k, 0.25f, 1.0f));
}

void MicroLooper::process (StereoBuffer& buffer, int n) noexcept
{
    // The dry and sum buffers hold kSubBlockSize samples; a longer block would run past them.
    n = std::min (n, kSubBlockSize);
    copy_samples (buffer.l, dry.l, n);
    copy_samples (buffer.r, dry.r, n);

    for (int i = 0; i < pairs; ++i)
    {
        copy_samples (dry.l, buffer.l, n);
        copy_samples (dry.r, buffer.r, n);
        left_lines[(size_t) i].process (buffer.l, n);
        right_lines[(size_t) i].process (buffer.r, n);

        if (i == 0)
        {
            // The first pair overwrites what the last block left in the sum, so no clearing is
            // needed unless there are no pairs.
            copy_samples (buffer.l, sum.l, n);
            copy_samples (buffer.r, sum.r, n);
        }
        else
        {
            add_buffer_into (sum.l, buffer.l, n);
            add_buffer_into (sum.r, buffer.r, n);
        }
    }

    if (pairs == 0)
    {
        std::fill (sum.l, sum.l + n, 0.0f);
        std::fill (sum.r, sum.r + n, 0.0f);
    }

    // Until prepared the filters have no coefficients: the sum passes unfiltered then.
    if (sample_rate > 0.0)
        for (int i = 0; i < n; ++i)
        {
            sum.l[i] = hpf_left.process (sum.l[i]);
            sum.r[i] = hpf_right.process (sum.r[i]);
        }

    for (int i = 0; i < n; ++i)
    {
        const float w = wet.next();
        const float k = norm.next();
        buffer.l[i] = (1.0f - w) * dry.l[i] + k * w * sum.l[i];
        buffer.r[i] = (1.0f - w) * dry.r[i] + k * w * sum.r[i];
    }
}

void MicroLooper::prepare (double rate)
{
    sample_rate = rate;

    for (int i = 0; i < pairs; ++i)
    {
        left_lines[(size_t) i].prepare (rate);
        right_lines[(size_t) i].prepare (rate);
    }

    for (auto* s : { &wet, &norm })
    {
        s->ramp_length = ramp_steps_for (s->ramp_time, rate);
        s->value = s->target;
        s->steps_left = 0;
        s->rate = rate;
    }

    const double cutoff = clamp_cutoff (hpf_cutoff_hz, rate, 10.0);
    set_high_pass (hpf_left, rate, cutoff);
    set_high_pass (hpf_right, rate, cutoff);
    hpf_left.reset();
    hpf_right.reset();
}

void MicroLooper::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    for (int i = 0; i < pairs; ++i)
    {
        left_lines[(size_t) i].skip (n);
        right_lines[(size_t) i].skip (n);
    }

    // Cut to the int range before the cast, which could otherwise turn a very large n negative.
    const int steps = (int) std::min<std::int64_t> (n, std::numeric_limits<int>::max());
    wet.skip (steps);
    norm.skip (steps);
}

bool MicroLooper::holds_sound() const noexcept
{
    for (int i = 0; i < pairs; ++i)
        if (left_lines[(size_t) i].delay.holds_sound() || right_lines[(size_t) i].delay.holds_sound())
            return true;
    return false;
}

void MicroLooper::reset() noexcept
{
    for (int i = 0; i < pairs; ++i)
    {
        left_lines[(size_t) i].reset();
        right_lines[(size_t) i].reset();
    }

    hpf_left.reset();
    hpf_right.reset();
    wet.jump = norm.jump = true;
}

int MicroLooper::line_progress (int line, int cells) const noexcept
{
    if (line < 0 || line >= pairs)
        return -1;

    // The left line stands for the pair, since both sides get the same timing and direction.
    const auto& l = left_lines[(size_t) line];
    const auto window = l.envelope.shown_window();

    if (window.length <= 0)
        return -1;

    float p = (float) window.count / (float) window.length;

    if (l.reverse.load (std::memory_order_relaxed))
        p = 1.0f - p;

    // A count of 7440 in a window of 29760 is 0.25, cell 4 of 16; played backwards it becomes
    // 0.75, cell 12.
    return p < 0.0f ? -1 : (int) ((float) cells * p);
}

} // namespace tessaron
