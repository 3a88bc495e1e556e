/*
 * Colours a voice's stereo buffer in place: a selector runs one vibe or none, then a compressor
 * and a pair of note-following frequency shifters each sit behind a switch. Each process call
 * reads the settings once, through get_vibe_selection, and that reading drives all three choices.
 * Stages with memory leave a mark in `processed` when they run, and reset uses the marks to skip
 * clearing filters that stayed idle. The calls go prepare, then start_note, then
 * set_note_frequency, which also sets the pitch-dependent values start_note leaves alone.
 */
#include "engine/VoiceStages.h"
#include "params/ParamIds.h"

#include "dsp/shaping/Waveshapers.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
constexpr float kQ = 0.2f;
}

VoiceStages::VoiceStages (ParamRegistry* registry)
    : bite_switch ([this] (StereoBuffer& io, int n) {
          // The compressor knows nothing of `processed`, so the mark is set here on its behalf.
          processed.bite = true;
          bite.process (io, n);
      }),
      phat_switch ([this] (StereoBuffer& io, int n) { phat_process (io, n); }),
      own_switches (registry, nullptr)
{
    // The steps are added in the order of the Vibe enum, because get_vibe_selection returns an
    // enum value that serves as the step's index.
    vibe.add_step ([] (StereoBuffer&, int) {});
    vibe.add_step ([this] (StereoBuffer& io, int n) { vibe_warm (io, n); });
    vibe.add_step ([this] (StereoBuffer& io, int n) { vibe_modern (io, n); });
    vibe.add_step ([this] (StereoBuffer& io, int n) { vibe_console (io, n); });
    vibe.add_step ([this] (StereoBuffer& io, int n) { vibe_digital (io, n); });

    // With both splits off the whole signal goes through the mid band, so the low and high
    // controls have no effect here.
    bite.low_split = bite.high_split = false;
    bite.low_control = 0.0f;
    bite.mid_control = 1.0f;
    bite.high_control = 0.0f;
    bite.output_clip = true;

    diffuser.left.set_params (0.25f, 0.1f, -0.25f);
    diffuser.right.set_params (0.25f, 0.1f, -0.25f);

    if (registry != nullptr)
    {
        ParamLookup get (*registry);
        params = { get (param_ids::vibe_mode), get (param_ids::vibe_amt) };
        // One parameter that cannot be found leaves the stages unbound, and `settings` then keeps
        // whatever the caller puts there.
        bound = get.all_found();
        read_parameters();
    }
}

void VoiceStages::read_parameters() noexcept
{
    if (! bound)
        return;
    const auto on = switches->get();
    // Stored before the test below, so that a vibe switched on in this very call also picks up its
    // mode and amount.
    settings.vibe_on = on.vibe_on;
    // The mode and the amount reach the sound only through a vibe step: with the vibe off and
    // none running (nor fading out), they wait until one is switched on.
    if (settings.vibe_on || vibe.get_current() != none || vibe.get_target() != none)
    {
        settings.vibe_mode = (int) params.vibe_mode->to_real (params.vibe_mode->get_value01());
        // The amount follows only the instrument-wide modulation, never a voice's.
        settings.vibe_amt = params.vibe_amt->get_modulated_value();
    }
    settings.bite_on = on.bite_on;
    settings.phat_on = on.phat_on;
}

// Gives both channels the same coefficients and clears their state. It expects a second-order
// design, whose five values lie in the order b0, b1, b2, a1, a2.
void VoiceStages::make (Section (&sections)[2], const Coefficients::Ptr& c) noexcept
{
    // The coefficients as the framework holds them, divided through by a0.
    const float* k = c->getRawCoefficients();
    for (auto& s : sections)
    {
        s.b0 = k[0];
        s.b1 = k[1];
        s.b2 = k[2];
        s.a1 = k[3];
        s.a2 = k[4];
        s.reset();
    }
}

void VoiceStages::Section::run (float* x, int n) noexcept
{
    float z1 = s1, z2 = s2;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float y = b0 * in + z1;
        // z1 takes the old z2, so it has to be updated before z2 is.
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        x[i] = y;
    }
    s1 = z1;
    s2 = z2;
}

void VoiceStages::prepare (double rate)
{
    sample_rate = rate;
    note_frequency_held = false;

    bite.prepare (rate);
    bite_switch.prepare (rate);
    bite_switch.set_jump();

    phat_left.prepare (rate);
    phat_right.prepare (rate);
    // The gain is a linear factor: 10^0.2 is about 1.58, or +4 dB. Likewise 0.15 below gives +3
    // dB, -0.5 gives -10 dB and 0.3 gives +6 dB.
    make (phat_peak, Coefficients::makePeakFilter (rate, 500.0f, kQ, std::pow (10.0f, 0.2f)));
    phat_switch.prepare (rate);
    phat_switch.set_jump();

    vibe.prepare (rate);

    make (warm_peak, Coefficients::makePeakFilter (rate, 200.0f, kQ, std::pow (10.0f, 0.2f)));

    diffuser.prepare (rate);
    diffuser.reset();
    modern_wet.set_ramp_seconds (0.2f);
    modern_wet.prepare (rate);
    modern_wet.current = modern_wet.target = 0.0f;
    modern_wet.jump = false;
    modern_wet.set_target (1.0f);
    // In samples: 50 ms at 48000 Hz gives 2400. The counter itself is loaded by the next reset,
    // which finds the modern mark set.
    modern_warm_up_length = (int) (modern_warm_up_ms * rate / 1000.0);
    make (modern_peak, Coefficients::makePeakFilter (rate, 250.0f, kQ, std::pow (10.0f, 0.15f)));

    for (auto& m : digital_tremolo)
        m.prepare (rate);
    make (digital_low_shelf, Coefficients::makeLowShelf (rate, 200.0f, kQ, std::pow (10.0f, -0.5f)));
    make (digital_high_shelf, Coefficients::makeHighShelf (rate, 2000.0f, kQ, std::pow (10.0f, 0.3f)));

    // The next clearing clears every stage, whatever preparing left.
    processed = Processed {};
}

void VoiceStages::reset() noexcept
{
    note_frequency_held = false;
    if (processed.bite)
        bite.reset();

    phat_left.reset();
    phat_right.reset();
    if (processed.phat)
        for (auto& f : phat_peak)
            f.reset();
    bite_switch.set_jump();
    phat_switch.set_jump();

    // The selection is read afresh here, which also renews the cached amount before the note's
    // first block.
    vibe.set_now (get_vibe_selection());

    if (processed.warm)
        for (auto& f : warm_peak)
            f.reset();

    if (processed.modern)
    {
        diffuser.reset();
        modern_wet.current = modern_wet.target = 0.0f;
        modern_wet.steps_left = 0;
        modern_wet.jump = false;
        modern_wet.set_target (1.0f);
        for (auto& f : modern_peak)
            f.reset();
        // Skipping this for an unused vibe is harmless: the counter still holds the full length
        // from the last clearing.
        modern_warm_up_counter = modern_warm_up_length;
    }

    if (processed.digital)
    {
        for (auto& m : digital_tremolo)
            m.reset();
        for (auto& f : digital_low_shelf)
            f.reset();
        for (auto& f : digital_high_shelf)
            f.reset();
    }

    // Cleared last, since the tests above still need the marks.
    processed = Processed { false, false, false, false, false };
}

void VoiceStages::start_note (float noteHz) noexcept
{
    reset();
    // The sides sit slightly either side of half the note: at 440 Hz they get 219.56 and 220.44
    // Hz, 0.88 Hz apart.
    phat_left.set (0.499f * noteHz, 0.4f);
    phat_right.set (0.501f * noteHz, 0.4f);
}

void VoiceStages::set_note_frequency (float f) noexcept
{
    std::uint32_t bits;
    // Comparing bits asks for exact identity, so even the smallest pitch change gets through,
    // while a steady note costs one comparison per call.
    std::memcpy (&bits, &f, sizeof bits);
    if (note_frequency_held && bits == note_frequency_bits)
        return;
    note_frequency_bits = bits;
    note_frequency_held = true;

    phat_left.set (0.499f * f, 0.4f);
    phat_right.set (0.501f * f, 0.4f);
    // Higher notes get more makeup: 440 Hz gives 0.72, and from 1000 Hz up it stays at 1.
    warm_makeup = std::clamp (0.5f + 0.0005f * f, 0.5f, 1.0f);
    for (auto& m : digital_tremolo)
        m.set_rate (f);
}

int VoiceStages::get_vibe_selection() noexcept
{
    read_parameters();
    amount = settings.vibe_amt;
    // Modes outside 0 to 3 go to the nearest valid one, so mode 3 and mode 7 both give 4, digital.
    return settings.vibe_on ? std::clamp (settings.vibe_mode, 0, 3) + 1 : 0;
}

void VoiceStages::process (StereoBuffer& io, int n) noexcept
{
    // This call also refreshes `settings`, so it must come before the two switches below use them.
    vibe.select (get_vibe_selection());
    // The vibe's first step does nothing: while it stands alone it need not be called.
    if (vibe.get_current() != none || vibe.is_switching())
        vibe.process (io, n);

    bite_switch.set_on (settings.bite_on);
    bite_switch.process (io, n);
    phat_switch.set_on (settings.phat_on);
    phat_switch.process (io, n);
}

void VoiceStages::vibe_warm (StereoBuffer& io, int n) noexcept
{
    processed.warm = true;
    const float a = amount;
    // The drive grows with the cube of the amount: 0 gives 1, 0.5 gives 1.25 and 1 gives 3.
    const float k = 2.0f * a * a * a + 1.0f;
    // Before the first pitch the makeup is unknown; take the low-note value rather than invert.
    const float factor = warm_makeup < 0.0f ? 0.5f : warm_makeup;
    // Dividing by the curve's value at k makes a full-scale input of 1 come out at exactly
    // `factor`, whatever the drive.
    const float m = factor / fast_tanh (k);
    for (float* x : { io.l, io.r })
        for (int i = 0; i < n; ++i)
            x[i] = fast_tanh (k * x[i]) * m;
    warm_peak[0].run (io.l, n);
    warm_peak[1].run (io.r, n);
}

void VoiceStages::vibe_modern (StereoBuffer& io, int n) noexcept
{
    processed.modern = true;
    const float a = amount;
    // The diffuser works in place, so the dry signal is saved first. The copies hold kSubBlockSize
    // samples, which n must not exceed.
    Buffer::copy_from (modern_dry[0].data, io.l, n);
    Buffer::copy_from (modern_dry[1].data, io.r, n);
    diffuser.process (io, n);

    if (modern_warm_up_counter > 0)
    {
        // The diffusion lines fill before anything of them is heard.
        modern_warm_up_counter -= n;
        Buffer::copy_from (io.l, modern_dry[0].data, n);
        Buffer::copy_from (io.r, modern_dry[1].data, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // Diffusion reaches half the mix at most: amount 1 ends at equal parts, amount 0.2 at
            // 0.1 wet and 0.9 dry.
            const float c = modern_wet.next() * a * 0.5f;
            io.l[i] = c * io.l[i] + (1.0f - c) * modern_dry[0].data[i];
            io.r[i] = c * io.r[i] + (1.0f - c) * modern_dry[1].data[i];
        }
    }
    modern_peak[0].run (io.l, n);
    modern_peak[1].run (io.r, n);
}

void VoiceStages::vibe_console (StereoBuffer& io, int n) noexcept
{
    const float a = amount;
    for (float* x : { io.l, io.r })
        for (int i = 0; i < n; ++i)
        {
            const float s = x[i] > 0.0f ? 1.0f : (x[i] < 0.0f ? -1.0f : 0.0f);
            // Blends each sample with its own sign: at amount 0.2, 0.5 becomes 0.6 and -0.5
            // becomes -0.6, while silence stays silent. No memory is involved, so there is no mark
            // to set.
            x[i] = s * a + x[i] * (1.0f - a);
        }
}

void VoiceStages::vibe_digital (StereoBuffer& io, int n) noexcept
{
    processed.digital = true;
    float* channels[] = { io.l, io.r };
    for (int c = 0; c < 2; ++c)
    {
        // The amount is passed again on each call, so its modulation is followed block by block;
        // the rate comes from set_note_frequency.
        digital_tremolo[c].set (1.0f, 0.0f, 0.0f, amount);
        digital_tremolo[c].process (channels[c], n);
    }
    for (int c = 0; c < 2; ++c)
    {
        digital_low_shelf[c].run (channels[c], n);
        digital_high_shelf[c].run (channels[c], n);
    }
}

void VoiceStages::phat_process (StereoBuffer& io, int n) noexcept
{
    processed.phat = true;
    // Each shifter serves one channel, so their small difference in frequency is heard between
    // left and right.
    phat_left.process (io.l, n);
    phat_right.process (io.r, n);
    Buffer::apply_gain (io.l, 1.5f, n);
    Buffer::apply_gain (io.r, 1.5f, n);
    phat_peak[0].run (io.l, n);
    phat_peak[1].run (io.r, n);
}

} // namespace tessaron
