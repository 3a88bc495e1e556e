#include "model/SoundSwitch.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

void SoundSwitch::prepare (double rate) noexcept
{
    step = 1.0f / (float) std::max (1.0, std::round (fade_seconds * rate));
    settle_samples = (int) std::round (settle_seconds * rate);
}

SoundSwitch::Step SoundSwitch::begin_block (bool reset_requested, bool engine_quiet, int n) noexcept
{
    audio_thread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    blocks_rendered.fetch_add (1, std::memory_order_relaxed);

    // The number is read before the count: a hold counted by its number is raised already.
    const auto serial = hold_serial.load();
    const bool held = holds.load() > 0;
    const bool quiet = engine_quiet && last_peak < quiet_level;

    Step result;
    switch (phase.load (std::memory_order_relaxed))
    {
        case Phase::open:
        case Phase::fading_in:
            if (held || reset_requested)
            {
                if (quiet)
                {
                    // Nothing sounds: the engine is cleared at once, and a held change waits in
                    // silence without a fade.
                    result.clear_engine = true;
                    if (held)
                    {
                        phase = Phase::silent;
                        position = 0.0f;
                        silent_samples = 0;
                    }
                }
                else
                {
                    phase = Phase::fading_out;
                }
            }
            break;

        case Phase::fading_out:
            if (position <= 0.0f)
            {
                phase = Phase::silent;
                silent_samples = 0;
                result.clear_engine = true;
            }
            break;

        case Phase::silent:
            // The killed voices end inside the silence; what they left in the effects is cleared
            // with the engine before the new sound comes in.
            if (! held && (engine_quiet || silent_samples >= settle_samples))
            {
                phase = Phase::fading_in;
                result.clear_engine = true;
            }
            break;
    }

    if (phase == Phase::silent && held)
        acked_serial.store (serial);

    // A note started while the sound fades out or is held silent would be cut or played half
    // changed, one started inside the fade-in would be shaped by it: each waits for full gain.
    switch (phase.load (std::memory_order_relaxed))
    {
        case Phase::open: result.notes_from = 0; break;
        case Phase::fading_in: result.notes_from = fade_in_end (n); break;
        case Phase::fading_out:
        case Phase::silent: result.notes_from = n; break;
    }
    return result;
}

int SoundSwitch::fade_in_end (int n) const noexcept
{
    float p = position;
    for (int i = 0; i < n; ++i)
    {
        p = std::min (1.0f, p + step);
        if (p >= 1.0f)
            return i;
    }
    return n;
}

void SoundSwitch::apply (float* left, float* right, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    last_peak = peak;

    switch (phase.load (std::memory_order_relaxed))
    {
        case Phase::open: return;

        case Phase::silent:
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            silent_samples += n;
            return;

        case Phase::fading_out:
            for (int i = 0; i < n; ++i)
            {
                position = std::max (0.0f, position - step);
                const float g = shape (position);
                left[i] *= g;
                right[i] *= g;
            }
            return;

        case Phase::fading_in:
            for (int i = 0; i < n; ++i)
            {
                position = std::min (1.0f, position + step);
                const float g = shape (position);
                left[i] *= g;
                right[i] *= g;
            }
            if (position >= 1.0f)
                phase = Phase::open;
            return;
    }
}

juce::uint32 SoundSwitch::hold() noexcept
{
    holds.fetch_add (1);
    return hold_serial.fetch_add (1) + 1;
}

void SoundSwitch::release() noexcept
{
    if (holds.fetch_sub (1) <= 0)
        holds.fetch_add (1); // an unmatched release leaves no debt
}

bool SoundSwitch::wait_until_silent (juce::uint32 hold_number, int idle_ms, int max_ms) const
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto last_progress = start;
    auto blocks = blocks_rendered.load();

    // Nothing has rendered yet (a fresh instance, loaded before it plays): there is no audio
    // thread to wait for, and the first block that comes finds the hold raised and the engine
    // quiet, so it is silent at once without a fade.
    if (blocks == 0)
        return false;

    // The numbers wrap: the difference tells which is the newer.
    while ((juce::int32) (acked_serial.load() - hold_number) < 0)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now - start > max_ms)
            return false;

        if (const auto rendered = blocks_rendered.load(); rendered != blocks)
        {
            blocks = rendered;
            last_progress = now;
        }
        else if (now - last_progress > idle_ms)
        {
            return false;
        }

        juce::Thread::sleep (1);
    }
    return true;
}

bool SoundSwitch::is_audio_thread() const noexcept
{
    return is_audio_thread (juce::Thread::getCurrentThreadId());
}

} // namespace tessaron
