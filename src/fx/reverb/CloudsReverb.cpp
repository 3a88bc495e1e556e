/*
 * Turns a stereo signal into reverberation with one RevChannel per side. In a channel the input
 * passes a multi-tap delay and a chain of all-passes, whose output is heard directly and also
 * feeds a bank of parallel delay lines, each with its own feedback loop and diffuser. CloudsReverb
 * passes on its four controls when they change, and RevCtrler scales normalised parameters to real
 * units for both channels. The skip methods move positions, phases and glides on without computing
 * audio. Parameters set as deferred take full effect only after update_lines and reseed_late have
 * run on each channel.
 */
#include "fx/reverb/CloudsReverb.h"

#include "dsp/filters/DCBlocker.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{
namespace clouds
{

namespace
{
inline int wrap_below (int i, int size) noexcept
{
    while (i < 0)
        i += size;
    return i;
}

// A phase of exactly 1 is left alone, since sine_at can still read it. The floor takes off many
// cycles at once, which the long jumps in skip need.
inline double wrap_phase (double phase) noexcept
{
    return phase > 1.0 ? phase - std::floor (phase) : phase;
}

// The remainder takes the sign of i in C++, so a negative one is lifted by one size: -3 in a ring
// of 8 gives 5. Unlike wrap_below it needs no loop, whatever the distance.
inline int wrap_index (std::int64_t i, int size) noexcept
{
    const auto r = (int) (i % size);
    return r < 0 ? r + size : r;
}

/** How many updates a clock that updates once its counter reaches `period` (checked before each
    sample) makes over `n` samples from `counter`, and the counter it ends on. */
inline std::int64_t updates_over (int& counter, std::int64_t n, int period) noexcept
{
    // A counter at or past the period updates before the first sample, so anything beyond the
    // period counts as the period. From counter 6, 20 samples with period 8 make (6 + 19) / 8 = 3
    // updates and end on 26 - 24 = 2. A counter that ends exactly on the period leaves its update
    // to the next call.
    const std::int64_t c = std::min (counter, period);
    const std::int64_t u = (c + n - 1) / period;
    counter = (int) (c + n - u * period);
    return u;
}

/** out[k] = (1 - frac) newer[k] + frac older[k] over a run: a line read between two slots. */
inline void interpolate_run (const double* newer, const double* older, double frac, double* out, int run) noexcept
{
    const double a = 1.0 - frac;
    for (int k = 0; k < run; ++k)
        out[k] = a * newer[k] + frac * older[k];
}
} // namespace

//==============================================================================
ModDelay::ModDelay (int rate, Random15& random)
    : phase (random.next_phase())
{
    resize (rate);
}

void ModDelay::resize (int rate)
{
    // The longest line delay is 1.5 s (a line value of 1 on 1000 ms), plus the modulation's reach.
    const size_t wanted = (size_t) (1.51 * rate) + 64;
    // An unchanged size keeps the contents and positions. Any other size empties the line and
    // calls update, because the old read positions belong to a ring of another length.
    if (buffer.size() == wanted)
        return;
    buffer.assign (wanted, 0.0);
    write = 0;
    update();
}

// Moves the modulation on by a whole period and places the two reads relative to the write. Until
// the next update all three positions step together, so the delay stays constant in between. A
// delay of 100.25 samples reads the slot 100 back at weight 0.75 and the slot 101 back at 0.25.
void ModDelay::update() noexcept
{
    phase = wrap_phase (phase + period * increment);
    const double c = sine_at (phase) * depth + delay;
    const int whole = (int) c;
    const int len = (int) buffer.size();
    read = wrap_below (write - whole, len);
    read_prev = wrap_below (read - 1, len);
    frac = c - whole;
    counter = 0;
}

void ModDelay::process (const double* input, int n) noexcept
{
    const int len = (int) buffer.size();
    for (int i = 0; i < n;)
    {
        if (counter >= period)
            update();

        // A run up to the next update or wrap whose reads lie at least the run behind the
        // write (and ahead of it round the ring) reads nothing the run writes: one vector.
        const int run = std::min ({ n - i, period - counter, len - write, len - read, len - read_prev });
        // The distance from the read up to the write round the ring. A line delayed by less than
        // the run would need samples the run is only now storing, so it goes through the
        // single-sample path below.
        int lag = write - read;
        if (lag < 0)
            lag += len;
        if (run > 1 && lag >= run && lag + 1 <= len - run)
        {
            std::copy (input + i, input + i + run, buffer.begin() + write);
            interpolate_run (buffer.data() + read, buffer.data() + read_prev, frac, output.data() + i, run);
            i += run;
            counter += run;
            if ((write += run) == len)
                write = 0;
            if ((read += run) == len)
                read = 0;
            if ((read_prev += run) == len)
                read_prev = 0;
            continue;
        }

        // The input is stored before the reads, so a delay of 0 hears the current sample.
        buffer[(size_t) write] = input[i];
        output[(size_t) i] = buffer[(size_t) read_prev] * frac + buffer[(size_t) read] * (1.0 - frac);
        if (++write == len)
            write = 0;
        if (++read == len)
            read = 0;
        if (++read_prev == len)
            read_prev = 0;
        ++counter;
        ++i;
    }
}

void ModDelay::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;
    const int len = (int) buffer.size();
    read = wrap_index (read + n, len);
    read_prev = wrap_index (read_prev + n, len);
    write = wrap_index (write + n, len);
    int end_counter = counter;
    // updates_over works on a copy because update sets counter to 0; the copy is written back at
    // the end.
    if (const auto u = updates_over (end_counter, n, period); u > 0)
    {
        // The last update found the reads from the write then; they have all moved on together
        // since, so it is made here from the write now, one step after the others.
        phase = wrap_phase (phase + (double) (u - 1) * period * increment);
        update();
    }
    counter = end_counter;
}

// Silences the line but leaves its positions, phase and counter alone, so the modulation carries
// on where it was.
void ModDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0);
    output.fill (0.0);
}

//==============================================================================
int AllpassStage::size_for (int rate) noexcept
{
    // 100 ms of base delay plus the modulation's reach.
    return (int) (0.11 * rate) + 8;
}

AllpassStage::AllpassStage (int rate, Random15& random)
    : phase (random.next_phase())
{
    resize (rate);
}

void AllpassStage::resize (int rate)
{
    const int wanted = size_for (rate);
    if (wanted == size && (int) buffer.size() == wanted)
        return;
    size = wanted;
    buffer.assign ((size_t) size, 0.0);
    write = size - 1;
    compute_read();
}

void AllpassStage::compute_read() noexcept
{
    // Keeps the shortest modulated delay at one sample: a delay of 100 with a depth of 150 gets a
    // depth of 99 and moves between 1 and 199. The limit is stored in depth itself, so the wider
    // value comes back only when set_depth is called again.
    if (depth >= delay)
        depth = delay - 1;
    double c = depth * sine_at (phase) + delay;
    if (c <= 0.0)
        c = 1.0;
    counter = 0;
    // These are distances behind the write position, not slots, so they stay valid while the write
    // moves on.
    index1 = (int) c;
    index2 = index1 + 1;
    frac = c - index1;
}

void AllpassStage::process (const double* input, int n) noexcept
{
    // Each sample reads the delayed value v, stores u = v g + x and gives v - u g. With g = 0.5 an
    // impulse of 1 gives -0.5 at once and stores 1; one delay later v = 1 stores 0.5 and gives
    // 0.75. A coefficient of 0 leaves a plain delay.
    const double g = coefficient;

    if (! modulated)
    {
        // The delay is read from the field on each call, so a change applies from the next block
        // without an update. The phase rests in this mode while the counter runs on.
        const int d = std::clamp (delay, 0, size - 1);
        int b = write - d;
        if (b < 0)
            b += size;
        for (int i = 0; i < n;)
        {
            // Up to the next wrap of either position; a read at least that far behind the write
            // (and ahead of it round the ring) never meets what the run writes.
            const int run = std::min ({ n - i, size - write, size - b });
            if (d >= run && d <= size - run)
            {
                double* line = buffer.data();
                const double* r = line + b;
                double* w = line + write;
                const double* x = input + i;
                double* y = output.data() + i;
                for (int k = 0; k < run; ++k)
                {
                    const double v = r[k];
                    const double u = v * g + x[k];
                    w[k] = u;
                    y[k] = v - u * g;
                }
                i += run;
                counter += run;
                write += run;
                b += run;
            }
            else
            {
                // With a delay shorter than the run, later samples read what earlier ones stored,
                // so this goes one sample at a time. The run is worked out again after each: with
                // d = 5, the last 5 samples of a block can still go as a vector if no wrap lies
                // between.
                const double v = buffer[(size_t) b];
                const double w = v * g + input[i];
                buffer[(size_t) write] = w;
                output[(size_t) i] = v - w * g;
                ++write;
                ++b;
                ++counter;
                ++i;
            }
            if (write == size)
                write = 0;
            if (b == size)
                b = 0;
        }
        return;
    }

    // The read positions move on with the write position between two updates of the delay, so
    // they are found once per run of samples up to the next update.
    for (int i = 0; i < n;)
    {
        if (counter >= 8)
        {
            phase = wrap_phase (phase + 8.0 * increment);
            compute_read();
            // The sine entry of the next update, which the lines' memory has mostly pushed out
            // of the cache by then, is fetched ahead.
            __builtin_prefetch (sine_table() + (int) (wrap_phase (phase + 8.0 * increment) * 32767.99999));
        }
        // At most 8 samples, which is also what the array v below holds.
        const int run = std::min (n - i, 8 - counter);
        // A distance as long as the ring or longer is cut to size - 1, the oldest slot it can
        // hold.
        int p1 = wrap_below (write - std::min (index1, size - 1), size);
        int p2 = wrap_below (write - std::min (index2, size - 1), size);
        const double a = 1.0 - frac, b = frac;

        // Both reads lie at least a run behind the write (and more than a run ahead of it, round
        // the ring) and no position wraps within the run: no sample reads what the run writes,
        // so the run goes as one vector.
        if (std::min (index1, size - 1) >= run && std::min (index2, size - 1) <= size - run
            && std::max ({ p1, p2, write }) + run <= size)
        {
            double* w = buffer.data() + write;
            const double* x = input + i;
            double* y = output.data() + i;
            double v[8];
            interpolate_run (buffer.data() + p1, buffer.data() + p2, frac, v, run);
            for (int k = 0; k < run; ++k)
            {
                const double u = v[k] * g + x[k];
                w[k] = u;
                y[k] = v[k] - u * g;
            }
            i += run;
            write += run;
            if (write == size)
                write = 0;
            counter += run;
            continue;
        }

        // The reads come before the store in each sample, and all three positions wrap on their
        // own, so this path takes short delays and runs that cross the end of the ring.
        for (const int end = i + run; i < end; ++i)
        {
            const double v = a * buffer[(size_t) p1] + b * buffer[(size_t) p2];
            const double w = v * g + input[i];
            buffer[(size_t) write] = w;
            output[(size_t) i] = v - w * g;
            if (++write == size)
                write = 0;
            if (++p1 == size)
                p1 = 0;
            if (++p2 == size)
                p2 = 0;
        }
        counter += run;
    }
}

void AllpassStage::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;
    write = wrap_index (write + n, size);
    if (! modulated)
    {
        // Any count from 8 on updates at once when the modulation comes on.
        counter = (int) std::min<std::int64_t> ((std::int64_t) counter + n, 8);
        return;
    }
    int end_counter = counter;
    if (const auto u = updates_over (end_counter, n, 8); u > 0)
    {
        // The reads are kept as distances from the write, so one phase jump and a single
        // compute_read give the same place as u separate updates. This is simpler than in
        // ModDelay, whose reads are slots.
        phase = wrap_phase (phase + (double) u * 8.0 * increment);
        compute_read();
    }
    counter = end_counter;
}

void AllpassStage::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0);
    output.fill (0.0);
}

//==============================================================================
AllpassChain::AllpassChain (int r, Random15& random)
    : rate (r)
{
    stages.reserve (8);
    for (int i = 0; i < 8; ++i)
        stages.emplace_back (r, random);
    // The seeds have to exist before set_rate, which spreads the stages' rates with seeds 16 to
    // 23.
    reseed();
    set_rate (mod_rate);
}

// Only the buffers change here. The caller also has to set rate and call set_rate, as
// RevChannel::set_sample_rate does for the late chains, or the increments stay those of the old
// rate.
void AllpassChain::resize (int r)
{
    for (auto& s : stages)
        s.resize (r);
}

// Draws 24 values: 0 to 7 spread the delays, 8 to 15 the depths and 16 to 23 the rates. Only the
// delays are worked out again here; depths and rates pick up new values at the next set_depth and
// set_rate.
void AllpassChain::reseed() noexcept
{
    blended_sequence (seed, 24, cross, seeds.data());
    update_delays();
}

// Spreads the delays evenly on a logarithmic scale between a tenth of the base delay and the whole
// of it. A seed of 0.5 on a base of 1000 samples gives 316.
void AllpassChain::update_delays() noexcept
{
    for (size_t i = 0; i < 8; ++i)
        stages[i].delay = (int) (std::pow (10.0, seeds[i]) * 0.1 * base_delay);
}

void AllpassChain::set_depth (double d) noexcept
{
    // The factor lies between 0.85 and 1.15, so the stages sway by slightly different amounts. The
    // depth d is in samples.
    for (size_t i = 0; i < 8; ++i)
        stages[i].depth = (seeds[i + 8] * 0.3 + 0.85) * d;
}

void AllpassChain::set_rate (double hz) noexcept
{
    // The rate in Hz is kept so that it can be applied again after a change of sample rate; the
    // stages hold cycles per sample.
    mod_rate = hz;
    for (size_t i = 0; i < 8; ++i)
        stages[i].increment = (seeds[i + 16] * 0.3 + 0.85) * hz / rate;
}

void AllpassChain::set_modulated (bool flag) noexcept
{
    for (auto& s : stages)
        s.modulated = flag;
}

void AllpassChain::set_coefficient (double g) noexcept
{
    for (auto& s : stages)
        s.coefficient = g;
}

void AllpassChain::process (const double* input, int n) noexcept
{
    // Each stage reads the output array of the one before it, so their order matters. Stages from
    // active on do not run and keep what their lines held.
    const double* x = input;
    for (int k = 0; k < active; ++k)
    {
        stages[(size_t) k].process (x, n);
        x = stages[(size_t) k].output.data();
    }
}

void AllpassChain::skip (std::int64_t n) noexcept
{
    for (int k = 0; k < active; ++k)
        stages[(size_t) k].skip (n);
}

void AllpassChain::clear() noexcept
{
    for (auto& s : stages)
        s.clear();
}

//==============================================================================
MultiTap::MultiTap (int rate)
    : size (rate)
{
    resize (rate);
}

void MultiTap::resize (int rate)
{
    // The ring holds one second, but never fewer than 16 slots. Tap positions from an earlier size
    // are not touched here, so update must follow a change of size before the next process.
    const int wanted = std::max (rate, 16);
    if ((int) buffer.size() == wanted)
        return;
    size = wanted;
    buffer.assign ((size_t) size, 0.0);
    write = 0;
}

void MultiTap::reseed() noexcept
{
    // One set of values serves two uses in update: the first count of them space the taps and the
    // next count set their gains. With 50 taps that takes all 100.
    blended_sequence (seed, 100, cross, seeds.data());
    update();
}

void MultiTap::update() noexcept
{
    count = std::clamp (count, 1, max_taps);
    // Leaves room for at least one sample per tap on average.
    if (length < count)
        length = count;

    // Whole-number division: up to 49 taps give q = 0 and a scale of 1, 50 taps give q = 1 and a
    // scale of 0.5.
    const int q = count / 50;
    const double d = 1.0 / (1.0 + std::sqrt ((double) q));

    double s = 0.0;
    for (int i = 0; i < count; ++i)
        s += seeds[(size_t) i] + 0.1;

    // The first tap sits at 0 and each later one adds its share of the length, in proportion to
    // its seed plus 0.1, which keeps the share above zero. Three equal seeds over a length of 300
    // put the taps near 0, 100 and 200. The first share is counted in s but never used, so the
    // last tap falls short of the length.
    std::array<int, max_taps> p {};
    for (int i = 1; i < count; ++i)
        p[(size_t) i] = (int) (length / s * (seeds[(size_t) i] + 0.1)) + p[(size_t) i - 1];
    // The added 1 keeps the division below valid for a single tap, whose position is 0.
    const double f = p[(size_t) count - 1] + 1.0;

    for (int i = 0; i < count; ++i)
    {
        // The second group of seeds gives each tap a gain between -1 and 1 before scaling. With
        // decay 1 the envelope falls from 1 at position 0 to nearly 0.01 at the last tap.
        tap_gains[(size_t) i] = (2.0 * seeds[(size_t) (count + i)] - 1.0) * d * std::pow (10.0, -2.0 * decay * p[(size_t) i] / f)
                              * gain;
        tap_positions[(size_t) i] = std::min (p[(size_t) i], size - 1);
    }
    // Replaces the random gain of the tap at 0 by the share of undelayed input. At gain 0 the
    // other taps are silent and the input passes unchanged.
    tap_gains[0] = 1.0 - gain;
    taps = count;
}

void MultiTap::process (const double* input, int n) noexcept
{
    // The taps lie in increasing order; when the farthest stays clear of the slots this block
    // writes, the block's input is stored first and each tap is summed over the whole block (in
    // the same tap order per sample as one sample at a time).
    if (taps >= 1 && taps <= max_taps && tap_positions[(size_t) taps - 1] + n <= size)
    {
        // The ring is filled downwards, so older samples lie at higher slots and a tap is found by
        // adding its position. The first slot is remembered because write moves on while the input
        // is stored. Between samples write may stand at -1, which is wrapped just before use.
        int first = write < 0 ? write + size : write;
        for (int i = 0; i < n; ++i)
        {
            if (write < 0)
                write += size;
            buffer[(size_t) write] = input[i];
            --write;
        }

        std::fill (output.begin(), output.begin() + n, 0.0);
        const double* line = buffer.data();
        for (int j = 0; j < taps; ++j)
        {
            const double gain_j = tap_gains[(size_t) j];
            // The tap's slot for the first sample of the block. Each following sample reads one
            // slot lower, since the newer input lies there.
            int at = first + tap_positions[(size_t) j];
            if (at >= size)
                at -= size;
            for (int i = 0; i < n;)
            {
                // Down to the start of the buffer, then on from its end.
                const int run = std::min (n - i, at + 1);
                const double* from = line + at;
                double* to = output.data() + i;
                for (int k = 0; k < run; ++k)
                    to[k] += from[-k] * gain_j;
                i += run;
                at -= run;
                if (at < 0)
                    at += size;
            }
        }
        return;
    }

    // Here storing the whole block first would overwrite slots that the farthest tap still has to
    // read, so each sample is stored and summed before the next.
    for (int i = 0; i < n; ++i)
    {
        if (write < 0)
            write += size;
        buffer[(size_t) write] = input[i];
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            int at = write + tap_positions[(size_t) j];
            if (at >= size)
                at -= size;
            sum += buffer[(size_t) at] * tap_gains[(size_t) j];
        }
        output[(size_t) i] = sum;
        --write;
    }
}

void MultiTap::skip (std::int64_t n) noexcept
{
    // Minus n, because writing goes downwards.
    write = wrap_index (write - n, size);
}

void MultiTap::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0);
    output.fill (0.0);
}

//==============================================================================
RevLine::RevLine (int rate, Random15& random)
    : delay_line (rate, random),
      late (rate, random),
      dc_pole (DCBlocker::pole_at (0.995f, rate))
{
    late.seed = 1;
    late.cross = 0.0;
    late.reseed();
    delay_line.update();
}

void RevLine::process (const double* input, int n) noexcept
{
    // All n values are taken from the feedback ring before any is pushed back further down, so it
    // has to hold at least n earlier outputs when a block starts.
    for (int i = 0; i < n; ++i)
        line_in[(size_t) i] = input[i] - (double) feedback.pop() * feedback_gain;

    const double* result;
    // The feedback loop goes through both parts either way; only their order changes.
    if (diffuse_first)
    {
        late.process (line_in.data(), n);
        delay_line.process (late.output(), n);
        result = delay_line.output.data();
    }
    else
    {
        delay_line.process (line_in.data(), n);
        late.process (delay_line.output.data(), n);
        result = late.output();
    }

    std::copy (result, result + n, line_out.begin());

    // Only the signal fed back loses its DC; line_out stays unfiltered. A constant input of 1
    // leaves 1, p, p^2 and so on for a pole p, fading to nothing, so an offset does not build up
    // by going round the loop.
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) line_out[(size_t) i];
        float y = x - dc_x1 + dc_y1 * dc_pole;
        dc_x1 = x;
        dc_y1 = y;
        feedback.push (y);
    }
}

void RevLine::skip (std::int64_t n) noexcept
{
    // The feedback ring pushes as many as it pops, so its delay holds as it is.
    delay_line.skip (n);
    late.skip (n);
}

void RevLine::clear() noexcept
{
    delay_line.clear();
    late.clear();
    line_in.fill (0.0);
    line_out.fill (0.0);
    // The loop's own memory has to go too, or the old tail would enter the emptied line again.
    feedback.clear();
    dc_x1 = dc_y1 = 0.0f;
}

//==============================================================================
RevChannel::RevChannel (int r, int index, Random15& random)
    : rate (r),
      taps (r),
      early (r, random),
      channel_index (index)
{
    taps.count = 1;
    taps.length = 1.0;
    taps.gain = 1.0;
    taps.decay = 0.0;
    taps.cross = 0.0;
    taps.reseed();

    lines.reserve ((size_t) num_lines);
    for (int i = 0; i < num_lines; ++i)
        lines.emplace_back (r, random);

    regenerate_line_values();
    reseed_late();
    reseed_late();
}

void RevChannel::regenerate_line_values() noexcept
{
    // Twelve lines take three values each: 0 to 11 vary the delay, 12 to 23 the modulation depth
    // and 24 to 35 its rate.
    blended_sequence (line_seed, 36, line_cross, line_values.data());
}

// Stores a value already in real units, such as ms, s or Hz, and passes it to the parts that use
// it. With deferred set, the costly update_lines and reseed_late are left out so that many values
// can be loaded first; the caller must then run both. An id out of range is ignored.
void RevChannel::apply_param (int id, double value, bool deferred) noexcept
{
    if (id < 0 || id >= num_params)
        return;

    params[(size_t) id] = value;
    const bool refresh = ! deferred;

    switch (id)
    {
        case 0:
            taps.count = (int) value;
            taps.update();
            break;
        case 1:
            taps.length = (int) (value * rate / 1000.0);
            taps.update();
            break;
        case 2:
            taps.gain = value;
            taps.update();
            break;
        case 3:
            taps.decay = value;
            taps.update();
            break;
        case 4: early.active = std::clamp ((int) value, 1, 8); break;
        case 5:
            early.base_delay = (int) (value * rate / 1000.0);
            early.update_delays();
            break;
        case 6: early.set_coefficient (value); break;
        case 7: active_lines = std::clamp ((int) value, 1, num_lines); break;
        // Delay, decay time and modulation enter the lines' settings together, so a change to one
        // of them recomputes the lot from params.
        case 8:
        case 9:
        case 15:
        case 16:
        case 17:
        case 18:
            if (refresh)
                update_lines();
            break;
        case 10:
            for (auto& l : lines)
                l.late.active = std::clamp ((int) value, 1, 8);
            break;
        case 11:
            for (auto& l : lines)
            {
                l.late.base_delay = (int) (value * rate / 1000.0);
                l.late.update_delays();
            }
            break;
        case 12:
            for (auto& l : lines)
                l.late.set_coefficient (value);
            break;
        case 13:
            // A depth of 0 sends the stages down the fixed-delay path, which has no interpolation.
            early.set_modulated (value > 0.0);
            early.set_depth (value * rate / 1000.0);
            break;
        case 14: early.set_rate (value); break;
        case 19:
            taps.seed = (std::int32_t) value;
            taps.reseed();
            break;
        case 20:
            early.seed = (std::int32_t) value;
            early.reseed();
            break;
        case 21:
            line_seed = (std::int32_t) value;
            regenerate_line_values();
            if (refresh)
                update_lines();
            break;
        case 22:
            late_seed = (std::int32_t) value;
            if (refresh)
                reseed_late();
            break;
        case 23:
            // Only channel 1 blends its line values, so the two channels' lines drift apart as the
            // value rises, while the taps and the early chain take the same blend in both.
            line_cross = channel_index == 1 ? value : 0.0;
            taps.cross = value;
            taps.reseed();
            early.cross = value;
            early.reseed();
            regenerate_line_values();
            if (refresh)
            {
                update_lines();
                reseed_late();
            }
            break;
        case 26: early_gain = value; break;
        case 27: main_gain = value; break;
        case 28:
            for (auto& l : lines)
                l.diffuse_first = value >= 0.5;
            break;
        default: break; // 24 and 25 are only stored
    }
}

void RevChannel::update_lines() noexcept
{
    const double d = (double) (int) (params[8] * rate / 1000.0);
    // The decay time in samples: the feedback gain below is set so that the loop falls by 60 dB
    // over it.
    const double t = params[9] * rate;
    const double m = params[15] * rate / 1000.0;
    const double s = params[16];
    const double lm = params[17] * rate / 1000.0;
    const double ls = params[18];
    const auto& v = line_values;

    for (size_t i = 0; i < (size_t) num_lines; ++i)
    {
        auto& line = lines[i];
        // The depth varies from 0.7 to 1 times the setting, line by line. The delay is then kept
        // at least two samples above it, so the modulated read stays behind the write.
        const double b = (v[12 + i] * 0.3 + 0.7) * m;
        double c = (v[i] + 0.5) * d;
        if (b + 2.0 > c)
            c = b + 2.0;

        // The feedback ring adds its own delay to the loop; the line makes up the rest.
        line.delay_line.delay = std::max ((int) c - RevLine::feedback_delay, (int) (b + 2.0));
        // Each trip of c samples loses its share of 60 dB. With c = 4800 and t = 48000 the gain is
        // 10^-0.3 = 0.501, and ten trips make 0.001. A decay time of 0 gives no feedback.
        line.feedback_gain = t > 0.0 ? std::pow (10.0, -3.0 * c / t) : 0.0;
        line.delay_line.depth = b;
        line.delay_line.increment = (v[24 + i] * 0.3 + 0.7) * s / rate;

        line.late.set_modulated (lm > 0.0);
        line.late.set_depth (lm);
        line.late.set_rate (ls);
    }
}

void RevChannel::reseed_late() noexcept
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& late = lines[i].late;
        // Each line gets its own multiple of the seed. The product is taken unsigned because it
        // may pass the signed range: 501000000 x 5 is already above 2^31 - 1, and unsigned
        // arithmetic wraps in a defined way.
        late.seed = (std::int32_t) ((std::uint32_t) (i + 1) * (std::uint32_t) late_seed);
        late.reseed();
        late.cross = line_cross;
        late.reseed();
    }
}

void RevChannel::set_sample_rate (int r)
{
    // At least 1, as the rate is used as a divisor.
    rate = std::max (r, 1);

    taps.resize (rate);
    early.resize (rate);
    for (auto& l : lines)
    {
        l.delay_line.resize (rate);
        l.late.resize (rate);
        // The chain's rate has to change before set_rate, which divides by it.
        l.late.rate = rate;
        l.late.set_rate (l.late.mod_rate);
        l.dc_pole = DCBlocker::pole_at (0.995f, rate);
    }
    early.rate = rate;

    // params keeps these in ms, s or Hz, so handing back the stored values recomputes what the
    // parts hold in samples. Id 1 also places the taps within the resized ring.
    for (int id : { 1, 5, 8, 11, 14, 16, 18, 15 })
        set_param (id, params[(size_t) id]);
}

void RevChannel::process (const double* input, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double x = input[i];
        // Values below about 3.2e-5 in size become 0. So does anything infinite or not a number,
        // which would otherwise circulate in the feedback loops without end.
        work[(size_t) i] = (x * x < 1.0e-9 || ! std::isfinite (x)) ? 0.0 : x;
    }

    // Gains move over 10 ms, or 480 samples at 48 kHz, so that a changed setting does not click.
    const int glide = std::max (1, rate / 100);
    for (int l = 0; l < num_lines; ++l)
    {
        auto& g = line_gains[(size_t) l];
        auto& in = line_inputs[(size_t) l];
        const bool active = l < active_lines;

        // A line that was silent kept what it held when it faded out: it comes back empty,
        // fading in at its input.
        if (active && g.now == 0.0 && g.left == 0 && ! glides_settle)
        {
            lines[(size_t) l].clear();
            g.target = 1.0;
            g.settle();
            in.target = 0.0;
            in.settle();
        }

        // A line dropped from the active ones fades at its output and is still processed until it
        // is silent.
        g.to (active ? 1.0 : 0.0, glide);
        in.to (1.0, glide);
    }
    // Scaling by 1 / sqrt (lines) keeps the loudness about level as lines are added: four lines
    // give 0.5.
    norm_glide.to (1.0 / std::sqrt ((double) active_lines), glide);
    early_glide.to (early_gain, glide);

    // The first block after clear starts at the target gains, since there is no earlier sound to
    // fade from.
    if (glides_settle)
    {
        for (auto& g : line_gains)
            g.settle();
        for (auto& g : line_inputs)
        {
            g.target = 1.0;
            g.settle();
        }
        norm_glide.settle();
        early_glide.settle();
        glides_settle = false;
    }

    // From here on work holds the early chain's output, which feeds the lines and is also mixed in
    // directly at the end.
    taps.process (work.data(), n);
    early.process (taps.output.data(), n);
    const double* e = early.output();
    std::copy (e, e + n, work.begin());

    int sounding = 0;
    for (int l = 0; l < num_lines; ++l)
    {
        const auto& g = line_gains[(size_t) l];
        if (g.now > 0.0 || g.target > 0.0)
        {
            auto& in = line_inputs[(size_t) l];
            // The per-sample multiplication is needed only while the input fade of a restarted
            // line is under way.
            if (in.left > 0)
            {
                for (int i = 0; i < n; ++i)
                    faded_input[(size_t) i] = work[(size_t) i] * in.next();
                lines[(size_t) l].process (faded_input.data(), n);
            }
            else
            {
                lines[(size_t) l].process (work.data(), n);
            }
            sounding = l + 1;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int l = 0; l < sounding; ++l)
        {
            // The gain steps on for each line at each sample, even for silent ones in the loop
            // below, so that glides end on time.
            const double g = line_gains[(size_t) l].next();
            if (g > 0.0)
                sum += lines[(size_t) l].tap()[i] * g;
        }
        for (int l = sounding; l < num_lines; ++l)
            line_gains[(size_t) l].next();
        // main_gain is applied as it stands, while the line normalisation and the early level
        // glide.
        out[(size_t) i] = sum * norm_glide.next() * main_gain + work[(size_t) i] * early_glide.next();
    }
}

void RevChannel::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;
    // Targets are left as the last process set them, so a changed line count or early level starts
    // to glide only at the next process.
    taps.skip (n);
    early.skip (n);
    for (int l = 0; l < num_lines; ++l)
    {
        auto& g = line_gains[(size_t) l];
        // Only the lines that sound, or fade, are processed and move on.
        if (g.now > 0.0 || g.target > 0.0)
        {
            lines[(size_t) l].skip (n);
            line_inputs[(size_t) l].skip (n);
        }
        g.skip (n);
    }
    norm_glide.skip (n);
    early_glide.skip (n);
}

void RevChannel::clear() noexcept
{
    // Makes the next block start at its target gains and keeps it from treating silent lines as
    // restarted ones.
    glides_settle = true;
    work.fill (0.0);
    out.fill (0.0);
    taps.clear();
    early.clear();
    for (auto& l : lines)
        l.clear();
}

//==============================================================================
RevCtrler::RevCtrler (int r)
    : rate (r),
      left (r, 0, random),
      right (r, 1, random)
{
}

// Turns a stored 0..1 setting into the unit the channels expect. For example, 0.68 gives a line
// delay of 236 ms for id 8 and a decay time of about 6.6 s for id 9, both through exponential
// curves that leave finer steps at the low end.
double RevCtrler::scale_param (int id) const noexcept
{
    if (id < 0 || id >= RevChannel::num_params)
        return 0.0;

    const double p = normalised[(size_t) id];
    switch (id)
    {
        case 0: return 1 + (int) (49 * p);
        case 1: return (int) (500 * p);
        case 2: return t100 (p);
        case 3: return p;
        // The factor just below 8 keeps a full setting at 1 + 7 = 8 stages; 0.5 gives 4.
        case 4: return 1 + (int) (7.999 * p);
        case 5: return (int) (90 * p + 10);
        case 6: return p;
        case 7: return 1 + (int) (11.999 * p);
        case 8: return (int) (t100 (p) * 980 + 20);
        case 9: return t1000 (p) * 59.95 + 0.05;
        case 10: return 1 + (int) (7.999 * p);
        case 11: return (int) (90 * p + 10);
        case 12: return p;
        case 13:
        case 15:
        case 17: return 2.5 * p;
        case 14:
        case 16:
        case 18: return 5.0 * t100 (p);
        case 19:
        case 20:
        case 21:
        // Seeds may be given above 1: 1150 becomes 1150000000, which still fits 32 signed bits.
        // The small offset keeps a product that rounds just below a whole number from losing one.
        case 22: return (double) (std::int32_t) std::floor (p * 1000000.0 + 0.001);
        case 23: return p;
        case 24:
        case 25:
        case 26:
        case 27: return t100 (p);
        case 28: return p >= 0.5 ? 1.0 : 0.0;
        default: return 0.0;
    }
}

void RevCtrler::set_param (int id, double p) noexcept
{
    if (id < 0 || id >= RevChannel::num_params)
        return;
    normalised[(size_t) id] = p;
    // Both channels get the same value; they differ through their channel index and the start
    // phases drawn from the shared generator.
    const double v = scale_param (id);
    left.set_param (id, v);
    right.set_param (id, v);
}

// After the last of these calls update_lines and reseed_late must run on both channels, as prepare
// does.
void RevCtrler::set_param_deferred (int id, double p) noexcept
{
    if (id < 0 || id >= RevChannel::num_params)
        return;
    normalised[(size_t) id] = p;
    const double v = scale_param (id);
    left.set_param_deferred (id, v);
    right.set_param_deferred (id, v);
}

void RevCtrler::set_sample_rate (int r)
{
    rate = r;
    left.set_sample_rate (r);
    right.set_sample_rate (r);
}

void RevCtrler::process (const float* left_in, const float* right_in, float* left_out, float* right_out, int n) noexcept
{
    for (int offset = 0; offset < n; offset += chunk)
    {
        // Longer blocks are cut to the size of the working arrays. Both inputs of a piece are
        // copied before its output is written, so the outputs may be the input buffers themselves.
        const int count = std::min (chunk, n - offset);
        for (int i = 0; i < count; ++i)
        {
            in_left[(size_t) i] = left_in[offset + i];
            in_right[(size_t) i] = right_in[offset + i];
        }
        left.process (in_left.data(), count);
        right.process (in_right.data(), count);
        for (int i = 0; i < count; ++i)
        {
            left_out[offset + i] = 0.5f * (float) left.out[(size_t) i];
            right_out[offset + i] = 0.5f * (float) right.out[(size_t) i];
        }
    }
}

void RevCtrler::skip (std::int64_t n) noexcept
{
    left.skip (n);
    right.skip (n);
}

void RevCtrler::clear() noexcept
{
    left.clear();
    right.clear();
    in_left.fill (0.0);
    in_right.fill (0.0);
}

} // namespace clouds

//==============================================================================
CloudsReverb::CloudsReverb()
{
    // Builds the tables here rather than at the first lookup during processing. The rate of 44100
    // holds only until prepare sets the real one.
    clouds::build_tables();
    ctrl = std::make_shared<clouds::RevCtrler> (44100);
    ctrl->clear();
}

void CloudsReverb::prepare (double rate)
{
    sample_rate = rate;
    auto& c = *ctrl;
    // The rate comes first, because the parameters set below are converted to samples with it.
    c.set_sample_rate ((int) rate);

    // The fixed voicing; the four controls then move ids 26, 7, 8 and 9.
    static constexpr std::pair<int, double> voicing[] = {
        { 24, 0.0 },    { 25, 0.15 },  { 26, 0.77 },  { 27, 1.0 },  { 0, 0.5 },  { 1, 0.7 },   { 2, 1.0 },   { 3, 0.85 },
        { 5, 0.25 },    { 6, 0.25 },   { 13, 0.25 },  { 14, 0.25 }, { 4, 0.5 },  { 7, 0.5 },   { 8, 0.68 },  { 9, 0.68 },
        { 15, 0.25 },   { 16, 0.25 },  { 10, 0.5 },   { 11, 0.5 },  { 12, 0.5 }, { 17, 0.25 }, { 18, 0.25 }, { 19, 1150.0 },
        { 20, 1890.0 }, { 21, 337.0 }, { 22, 501.0 }, { 23, 0.0 },  { 2, 0.5 },  { 3, 0.5 },   { 28, 1.0 },
    };
    // The entries are applied in order and a later one wins: ids 2 and 3 appear twice and both end
    // on 0.5.
    for (const auto& [id, value] : voicing)
        c.set_param_deferred (id, value);

    c.set_param (early_level, early);
    c.set_param (line_count, lush);
    c.set_param (line_delay, 1.0 - space);
    c.set_param (decay_time, size);

    // Does once what the deferred settings above left out, now that all values are in place.
    for (auto* channel : { &c.left, &c.right })
    {
        channel->update_lines();
        channel->reseed_late();
    }
}

void CloudsReverb::apply_controls() noexcept
{
    auto& c = *ctrl;
    // Each control is sent only when it differs from the last one sent, as a new line delay or
    // decay time recomputes every line.
    if (early != last_early)
    {
        c.set_param (early_level, early);
        last_early = early;
    }
    if (lush != last_lush)
    {
        c.set_param (line_count, lush);
        last_lush = lush;
    }
    if (space != last_space)
    {
        // The control works in reverse: 1 gives the shortest base delay, 20 ms, and 0 the longest,
        // 1000 ms.
        c.set_param (line_delay, 1.0 - space);
        last_space = space;
    }
    if (size != last_size)
    {
        c.set_param (decay_time, size);
        last_size = size;
    }
}

void CloudsReverb::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    apply_controls();
    ctrl->process (in.l, in.r, out.l, out.r, n);
}

void CloudsReverb::skip (std::int64_t samples)
{
    // The controls are applied first so that the modulation moves on at the rates and depths that
    // processing would have used.
    apply_controls();
    ctrl->skip (samples);
}

} // namespace tessaron
