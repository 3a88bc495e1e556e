#include "engine/osc/Osc2Block.h"
#include "engine/osc/Osc2ReadKernel.h"
#include "params/ParamIds.h"

#include "engine/osc/SharedRandom.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{
namespace
{
// Process-wide generators for start phases and noise seeds, seeded randomly when the library
// loads.
SharedRandom phase_random { (uint64_t) juce::Random::getSystemRandom().nextInt64() };
SharedRandom seed_random { (uint64_t) juce::Random::getSystemRandom().nextInt64() };
} // namespace

//==============================================================================
void Osc2Voice::prepare (double rate)
{
    sample_rate = rate;
    if (tables == nullptr || tables->get_sample_rate() != rate)
        tables = BandlimitedWaveLookupTables::get_for_sample_rate (rate);

    for (auto* s : { &warp, &width, &stretch })
        s->prepare (rate);
}

void Osc2Voice::reset (float startPhase) noexcept
{
    phase = startPhase;
    // Only processing moves the smoothers off their jump: a voice that has not run since the last
    // reset (a unison voice the note did not use) has them as that reset left them.
    if (processed)
    {
        warp.set_jump();
        width.set_jump();
        stretch.set_jump();
        processed = false;
    }

    // The left and right voice of the first unison voice share a seed, so a single voice plays
    // the same noise on both channels.
    const uint32_t seed = pair ? (uint32_t) (int64_t) (startPhase * 3724823808.0) : seed_random.next_uint();
    // Seeding fills the generator's whole state: it waits for the first noise sample, so that a
    // chord's note starts do not seed ten generators per voice that play no noise.
    pending_seed = seed;
    seed_pending = true;
    has_spare = false;
    hold_countdown = 0.0f;
    held = 0.0f;
}

float Osc2Voice::next_normal() noexcept
{
    // Marsaglia's polar method, deviation 0.1.
    if (has_spare)
    {
        has_spare = false;
        return spare_normal;
    }

    if (seed_pending)
    {
        generator.seed (pending_seed);
        seed_pending = false;
    }

    constexpr float scale = 1.0f / 4294967296.0f;
    float u, v, s;
    do
    {
        u = 2.0f * ((float) generator() * scale) - 1.0f;
        v = 2.0f * ((float) generator() * scale) - 1.0f;
        s = u * u + v * v;
    } while (s >= 1.0f || s <= 1.0e-12f);

    const float m = std::sqrt (-2.0f * std::log (s) / s) * 0.1f;
    spare_normal = v * m;
    has_spare = true;
    return u * m;
}

int Osc2Voice::safe_band (const BandlimitedWaveLookupTables& tables, float frequency) noexcept
{
    if (! (frequency > 0.0f))
        return 0;
    const float note = 12.0f * std::log2 (frequency / 440.0f) + 69.0f;
    const float b = std::ceil ((note - BandlimitedWaveLookupTables::first_band_note)
                               / (float) BandlimitedWaveLookupTables::band_spacing);
    return (int) std::clamp (b, 0.0f, (float) (tables.band_count() - 1));
}

bool Osc2Voice::read_settled (float* out, float* pair_out, float pair_gain, int n) noexcept
{
    if (tables == nullptr || sample_rate <= 0.0)
        return false;

    // The targets and the band as run sets and picks them (setting a target twice is setting it
    // once); next() of a smoother that does not ramp gives its target for every sample.
    const auto& t = *tables;
    const float rate = (float) sample_rate;
    const Table* table = nullptr;
    const float inc = frequency / rate;
    switch (wave)
    {
        case saw:
        {
            table = t.get_rising_saw (safe_band (t, frequency));
            stretch.set_target (1.02f / (1.02f - std::sqrt (pulse)));
            if (table == nullptr || stretch.is_smoothing())
                return false;
            const float s = stretch.get_target(), g = gain * 0.5f, g2 = pair_gain * 0.5f;
            read_ahead (inc, n, [&] (const float* phases, int at, int m) {
                read_wave_add (*table, phases, true, s, g, out + at, pair_out != nullptr ? pair_out + at : nullptr, g2, m);
            });
            break;
        }
        case square:
        {
            if (frequency <= 0.0f)
                return false;
            const int band = safe_band (t, frequency);
            const auto* rising = t.get_rising_saw (band);
            const auto* falling = t.get_falling_saw (band);
            if (rising == nullptr || falling == nullptr)
                return false;
            width.set_target (0.5f - pulse * 0.49999f);
            if (width.is_smoothing())
                return false;
            const float h = width.get_target() * 0.5f, g = gain * 0.5f, g2 = pair_gain * 0.5f;
            read_ahead (inc, n, [&] (const float* phases, int at, int m) {
                read_pulse_add (*rising, *falling, phases, h, g, out + at, pair_out != nullptr ? pair_out + at : nullptr, g2, m);
            });
            break;
        }
        case sine:
        case triangle:
        {
            float q = pulse;
            if (wave == sine)
            {
                if (frequency > 0.49f * rate)
                    return false;
                if (frequency > 2000.0f)
                {
                    const float fade = std::clamp ((frequency - 10000.0f) / -8000.0f, 0.0f, 1.0f);
                    q *= fade * fade;
                }
                table = &t.get_sine();
                warp.set_target (std::exp2 (2.5f * q));
            }
            else
            {
                table = t.get_triangle (safe_band (t, frequency));
                warp.set_target (std::exp2 (-2.5f * q));
            }
            // Without warp the table is read at the phase itself.
            if (table == nullptr || warp.is_smoothing() || warp.get_target() != 1.0f)
                return false;
            read_ahead (inc, n, [&] (const float* phases, int at, int m) {
                read_wave_add (*table, phases, false, 1.0f, gain, out + at, pair_out != nullptr ? pair_out + at : nullptr,
                               pair_gain, m);
            });
            break;
        }
        default: return false;
    }
    processed = true;
    return true;
}

bool Osc2Voice::render_pair (float* out, Osc2Voice& right, float* right_out, int n) noexcept
{
    // The right voice stands where this one does (see Osc2Unison::render): one read serves both,
    // each sample scaled by each voice's own gain.
    if (! read_settled (out, right_out, right.gain, n))
        return false;
    right.follow (*this);
    return true;
}

template <bool Audible>
void Osc2Voice::run (float* out, int n) noexcept
{
    if constexpr (Audible)
        if (read_settled (out, nullptr, 0.0f, n))
            return;
    processed = true;
    if (tables == nullptr || sample_rate <= 0.0)
        return;

    const auto& t = *tables;
    const float rate = (float) sample_rate;

    switch (wave)
    {
        case saw:
        {
            // A voice that only moves on reads no table: it needs no band.
            const auto* table = Audible ? t.get_rising_saw (safe_band (t, frequency)) : nullptr;
            stretch.set_target (1.02f / (1.02f - std::sqrt (pulse)));
            const float inc = frequency / rate;
            const float g = gain * 0.5f;
            if (! Audible && ! stretch.is_smoothing())
            {
                move_on (inc, n);
                break;
            }
            for (int i = 0; i < n; ++i)
            {
                const float s = stretch.next();
                if constexpr (Audible)
                    if (table != nullptr)
                        out[i] += table->processSampleUnchecked (std::min (1.0f, s * phase)) * g;
                advance (inc);
            }
            break;
        }

        case square:
        {
            if (frequency <= 0.0f)
                frequency = 0.000001f;
            const int band = safe_band (t, frequency);
            const auto* rising = t.get_rising_saw (band);
            const auto* falling = t.get_falling_saw (band);
            if (rising == nullptr || falling == nullptr)
                break;
            width.set_target (0.5f - pulse * 0.49999f);
            const float inc = frequency / rate;
            const float g = gain * 0.5f;
            if (! Audible && ! width.is_smoothing())
            {
                move_on (inc, n);
                break;
            }
            for (int i = 0; i < n; ++i)
            {
                const float h = width.next() * 0.5f;
                if constexpr (Audible)
                {
                    float a = phase + h;
                    if (a > 1.0f)
                        a -= 1.0f;
                    float b = phase - h;
                    if (b < 0.0f)
                        b += 1.0f;
                    out[i] += (rising->processSampleUnchecked (a) + falling->processSampleUnchecked (b)) * g;
                }
                advance (inc);
            }
            break;
        }

        case sine:
        {
            if (frequency > 0.49f * rate)
                break;
            float q = pulse;
            if (frequency > 2000.0f)
            {
                const float fade = std::clamp ((frequency - 10000.0f) / -8000.0f, 0.0f, 1.0f);
                q *= fade * fade;
            }
            warp.set_target (std::exp2 (2.5f * q));
            const auto& table = t.get_sine();
            const float inc = frequency / rate;
            if (! Audible && ! warp.is_smoothing())
            {
                move_on (inc, n);
                break;
            }
            for (int i = 0; i < n; ++i)
            {
                const float w = warp.next();
                if constexpr (Audible)
                {
                    const float x = w == 1.0f ? phase : std::pow (phase, w);
                    out[i] += table.processSampleUnchecked (x) * gain;
                }
                advance (inc);
            }
            break;
        }

        case triangle:
        {
            const auto* table = Audible ? t.get_triangle (safe_band (t, frequency)) : nullptr;
            warp.set_target (std::exp2 (-2.5f * pulse));
            const float inc = frequency / rate;
            if (! Audible && ! warp.is_smoothing())
            {
                move_on (inc, n);
                break;
            }
            for (int i = 0; i < n; ++i)
            {
                const float w = warp.next();
                if (Audible && table != nullptr)
                {
                    const float x = w == 1.0f ? phase : std::pow (phase, w);
                    out[i] += table->processSampleUnchecked (x) * gain;
                }
                advance (inc);
            }
            break;
        }

        case noise:
        {
            float hold = pulse * pulse * rate / frequency * 0.5f;
            if (! (hold > 0.0f))
                hold = 0.0f; // white noise for 0, negative or undefined hold times
            // Silent noise draws nothing: its values are random whenever they are heard.
            for (int i = 0; i < (Audible ? n : 0); ++i)
            {
                const float x = next_normal();
                hold_countdown -= 1.0f;
                if (hold_countdown <= 0.0f)
                {
                    // Never below 0: a short hold must not leave a debt that delays the next one.
                    hold_countdown = std::max (hold_countdown + hold, 0.0f);
                    held = x * gain;
                }
                out[i] += held;
            }
            if (frequency > 0.0f && std::isfinite (frequency))
                phase = std::fmod (phase + frequency / rate * (float) n, 1.0f);
            break;
        }

        default: break;
    }
}

void Osc2Voice::catch_up (int64_t n) noexcept
{
    processed = true;
    if (n <= 0 || sample_rate <= 0.0 || ! std::isfinite (frequency))
        return;
    // As a voice that moves on: a square's frequency is never 0, a sine above its limit holds.
    float f = frequency;
    if (wave == square && f <= 0.0f)
        f = frequency = 0.000001f;
    if (wave == sine && f > 0.49f * (float) sample_rate)
        return;
    if (wave == noise && ! (f > 0.0f))
        return;
    const double inc = (double) (f / (float) sample_rate);
    double p = (double) phase + inc * (double) n;
    p -= std::floor (p);
    phase = p < 1.0 && p >= 0.0 ? (float) p : 0.0f;
    if (! (phase < 1.0f))
        phase = 0.0f;
}

template void Osc2Voice::run<true> (float*, int) noexcept;
template void Osc2Voice::run<false> (float*, int) noexcept;

//==============================================================================
Osc2Unison::Osc2Unison()
    : voices { Osc2Voice (true), Osc2Voice (true), Osc2Voice(), Osc2Voice(), Osc2Voice(),
               Osc2Voice(),      Osc2Voice(),      Osc2Voice(), Osc2Voice(), Osc2Voice() }
{
}

template <typename Play>
void Osc2Unison::tune_and_play (Play&& play) noexcept
{
    if (count <= 1)
    {
        for (int i = 0; i < 2; ++i)
        {
            voices[i].frequency = base_frequency;
            voices[i].gain = 0.25f;
        }
        play (0);
        play (1);
        return;
    }

    const int c = count;
    const float step = detune * 10.0f / (float) (c - 1);
    const float start = base_frequency - detune * 10.0f * 0.5f;

    for (int i = 0; i < 2 * c; ++i)
    {
        const int k = i / 2;
        const float side = (i % 2 == 0 ? 1.0f : -1.0f) * (k % 2 == 1 ? -1.0f : 1.0f);
        float g = 1.0f + spread * side;
        if (c % 2 == 1 && k == c - 1)
            g = 1.0f;

        auto& v = voices[i];
        v.frequency = start + (float) k * step;
        v.gain = g / (float) c * 0.5f;
        play (i);
    }
}

void Osc2Unison::render (float* left, float* right, int n, bool audible) noexcept
{
    // The left and right voice of a unison voice start at the same phase and always run at the
    // same frequency and shape: a skipped right voice takes on what its left voice reached.
    // Played, a settled pair reads its table once for both (the left voice waits for its right
    // voice's gain); each buffer still takes its voices in the same order.
    tune_and_play ([this, n, audible, left, right] (int i) {
        if (audible && wave != Osc2Voice::noise)
        {
            if (i % 2 == 1 && ! voices[i - 1].render_pair (left, voices[i], right, n))
            {
                voices[i - 1].render (left, n);
                voices[i].render (right, n);
            }
        }
        else if (audible)
            voices[i].render (i % 2 == 0 ? left : right, n);
        else if (i % 2 == 1)
            voices[i].follow (voices[i - 1]);
        else
            voices[i].skip (n);
    });
}

void Osc2Unison::catch_up (int64_t n) noexcept
{
    tune_and_play ([this, n] (int i) {
        if (i % 2 == 1)
            voices[i].follow (voices[i - 1]);
        else
            voices[i].catch_up (n);
    });
}

bool Osc2Unison::is_settled() const noexcept
{
    const int played = 2 * std::max (count, 1);
    for (int i = 0; i < played; ++i)
        if (! voices[i].is_settled())
            return false;
    return true;
}

//==============================================================================
Osc2Block::Osc2Block (ParamRegistry* registry, int voiceIndex)
    : voice_index (voiceIndex),
      own_switches (registry, nullptr)
{
    if (registry != nullptr)
    {
        ParamLookup get (*registry);
        params = { get (param_ids::o2_mix),          get (param_ids::o2_detune), get (param_ids::o2_spread),
                   get (param_ids::o2_pwm),          get (param_ids::o2_wave),   get (param_ids::o2_unison),
                   get (param_ids::o2_oct),          get (param_ids::osc_phi),   get (param_ids::fil_inharm),
                   get (param_ids::fil_inharm_fine), get (param_ids::osc_tune),  get (param_ids::o2_tune),
                   get (param_ids::o2_trans) };
        bound = get.all_found();
        jassert (bound);
        read_parameters();
    }
}

void Osc2Block::read_parameters() noexcept
{
    if (! bound)
        return;

    const int v = voice_index;
    auto& p = params;
    auto& s = settings;
    auto voice = [v] (const std::shared_ptr<PluginParam>& x) { return x->get_voice_modulated_value (v); };

    const auto on = switches->get();
    float shared[Osc2SettingsShare::field_count];
    if (share != nullptr && share->read (v, shared))
    {
        using F = Osc2SettingsShare;
        s.on = on.o2_on;
        if (s.on)
        {
            s.mix = shared[F::mix];
            s.spread = shared[F::spread];
        }
        s.detune = shared[F::detune];
        s.pwm = shared[F::pwm];
        s.wave = (int) shared[F::wave];
        s.unison = (int) shared[F::unison];
        s.oct = shared[F::oct];
        s.tune = shared[F::tune];
        s.trans = shared[F::trans];
        s.osc_tune = shared[F::osc_tune];
        s.fil_on = on.fil_on;
        s.inharm_on = on.inharm_on;
        if (s.fil_on && s.inharm_on)
        {
            s.inharm = shared[F::inharm];
            s.inharm_fine = shared[F::inharm_fine];
        }
        return;
    }

    s.on = on.o2_on;
    // Switched off, the oscillator is not heard: its mix and stereo spread wait until it is on
    // again (its voices still move on, so the pitch and shape are read).
    if (s.on)
    {
        s.mix = voice (p.mix);
        s.spread = voice (p.spread);
    }
    s.detune = voice (p.detune);
    s.pwm = voice (p.pwm);
    s.wave = (int) voice (p.wave);
    s.unison = (int) voice (p.unison);
    s.oct = voice (p.oct);
    s.tune = voice (p.tune);
    s.trans = voice (p.trans);
    s.osc_tune = voice (p.osc_tune);
    s.fil_on = on.fil_on;
    s.inharm_on = on.inharm_on;
    // The inharmonic shift's amounts count only while both of its switches are on.
    if (s.fil_on && s.inharm_on)
    {
        s.inharm = voice (p.inharm);
        s.inharm_fine = voice (p.inharm_fine);
    }
}

float Osc2Block::inharm_factor (float inharm, float fine) noexcept
{
    return std::exp2 ((-inharm - std::max (0.4f * inharm, 1.0f) * fine) / 12.0f);
}

float Osc2Block::set_pitch (float note) noexcept
{
    // A dormant oscillator reads nothing: only the main frequency is asked of it. The note waits
    // for the block that runs.
    if (dormant && ! switched_on())
    {
        main_frequency = note_ratio.get (note, [] (float x) { return std::exp2 ((x - 69.0f) / 12.0f); }) * reference;
        deferred_note = note;
        pitch_deferred = true;
        return main_frequency;
    }
    pitch_deferred = false;
    read_parameters();
    settings_fresh = true;
    const auto& s = settings;

    main_frequency = note_ratio.get (note, [] (float x) { return std::exp2 ((x - 69.0f) / 12.0f); }) * reference;
    const int oct = (int) std::round (s.oct);
    const float t = offset_ratio.get (((s.tune + s.osc_tune) * 0.01f + s.trans) / 12.0f + (float) oct,
                                      [] (float x) { return std::exp2 (x); });

    float f = main_frequency;
    if (s.fil_on && s.inharm_on)
        f *= 2.0f - inharm_factor (s.inharm, s.inharm_fine);

    frequency = t * f;
    return main_frequency;
}

void Osc2Block::prepare (double rate)
{
    for (auto& v : unison.voices)
        v.prepare (rate);
    mix_smoother.prepare (rate);
    first_block_done = false;
}

void Osc2Block::start_note() noexcept
{
    // The start reads only the rest phase; the other settings are read with the pitch.
    const bool phi = bound ? params.phi->get_bool() : settings.phi;
    for (int k = 0; k < Osc2Unison::max_count; ++k)
    {
        const float start = phi ? 0.0f : phase_random.next_float();
        unison.voices[2 * k].reset (start);
        unison.voices[2 * k + 1].reset (start);
    }
    mix_smoother.set_jump();
    // The restarted voices owe nothing: their phases start here, and the note's first block runs
    // (and reads its settings) before the oscillator may sleep again, as on a new oscillator.
    dormant = false;
    dormant_samples = 0;
}

void Osc2Block::process (StereoBuffer& io, int n) noexcept
{
    bool waking = false;
    if (dormant)
    {
        if (! switched_on())
        {
            dormant_samples += n;
            settings_fresh = false;
            return;
        }
        // Switched on again: below, before they play, the voices move on by what they missed,
        // at the frequencies they play now.
        dormant = false;
        waking = true;
    }

    // The voice sets the pitch before every block, which reads the parameters of this block.
    if (pitch_deferred)
        set_pitch (deferred_note);
    if (! settings_fresh)
        read_parameters();
    settings_fresh = false;
    const auto& s = settings;

    const int wave = std::clamp (s.wave, 0, (int) Osc2Voice::noise);
    if (wave != unison.wave || ! first_block_done)
    {
        for (auto& v : unison.voices)
            v.wave = wave;
        unison.wave = wave;
    }
    first_block_done = true;

    unison.base_frequency = frequency;
    for (auto& v : unison.voices)
        v.pulse = s.pwm;
    unison.detune = s.detune;
    unison.spread = std::clamp (s.spread, 0.0f, 1.0f);
    unison.count = std::clamp (s.unison + 1, 1, Osc2Unison::max_count);

    if (waking)
    {
        // Only the voices that moved while it was switched off (the unison it had then) have
        // samples to catch up on; the others stood still, as they do when not played.
        const int count = unison.count;
        unison.count = dormant_count;
        unison.catch_up (dormant_samples);
        unison.count = count;
        dormant_samples = 0;
    }

    mix_smoother.set_target (s.mix * (s.on ? 1.0f : 0.0f));
    if (! mix_smoother.is_smoothing() && mix_smoother.get_target() == 0.0f)
    {
        // Switched off (or mixed out) and faded: io stays as it is; the voices only move on, so
        // that they are where they would be when the oscillator comes back. Switched off with
        // every voice settled, the block sleeps from the next sub-block on: its voices catch up
        // in one step when it is switched on.
        unison.render (work.l, work.r, n, false);
        if (! s.on && unison.is_settled())
        {
            dormant = true;
            dormant_count = unison.count;
        }
        return;
    }

    std::fill (work.l, work.l + n, 0.0f);
    std::fill (work.r, work.r + n, 0.0f);
    unison.render (work.l, work.r, n);
    if (! mix_smoother.is_smoothing())
    {
        // A settled mix: the same sums with the one gain pair next() would give every sample.
        const float m = mix_smoother.get_target();
        Buffer::mix (io.l, io.l, work.l, 1.0f - m, 8.0f * m, n);
        Buffer::mix (io.r, io.r, work.r, 1.0f - m, 8.0f * m, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float m = mix_smoother.next();
        io.l[i] = (1.0f - m) * io.l[i] + 8.0f * m * work.l[i];
        io.r[i] = (1.0f - m) * io.r[i] + 8.0f * m * work.r[i];
    }
}

//==============================================================================
Osc2SettingsShare::Osc2SettingsShare (ParamRegistry* registry)
{
    if (registry == nullptr)
        return;
    ParamLookup get (*registry);
    const char* ids[field_count] { param_ids::o2_mix,   param_ids::o2_spread, param_ids::o2_detune,  param_ids::o2_pwm,
                                   param_ids::o2_wave,  param_ids::o2_unison, param_ids::o2_oct,     param_ids::o2_tune,
                                   param_ids::o2_trans, param_ids::osc_tune,  param_ids::fil_inharm, param_ids::fil_inharm_fine };
    for (int i = 0; i < field_count; ++i)
        params[i] = get (ids[i]);
    bound = get.all_found();
}

void Osc2SettingsShare::read_common() noexcept
{
    // Taken before the parameters' flags: an offset that appears after this reading shows in
    // the count at the next voice's reading, which then reads everything again.
    offsets_seen = ModValueOffsets::first_offsets_seen();
    varying = 0;
    for (int i = 0; i < field_count; ++i)
    {
        if (params[i]->offsets.may_have_voice_offsets())
            varying |= 1u << i;
        // With every voice's offset at zero any voice reads the same value; voice 0 stands for all.
        common[i] = params[i]->get_voice_modulated_value (0);
    }
    fresh = true;
}

bool Osc2SettingsShare::read (int voice, float (&out)[field_count]) noexcept
{
    if (! bound)
        return false;
    if (! fresh || offsets_seen != ModValueOffsets::first_offsets_seen())
        read_common();
    std::copy (common, common + field_count, out);
    for (uint32_t rest = varying; rest != 0; rest &= rest - 1)
    {
        const int i = __builtin_ctz (rest);
        out[i] = params[i]->get_voice_modulated_value (voice);
    }
    return true;
}

} // namespace tessaron
