/*
 * Shapes a stereo signal through a saturation curve at a raised sample rate and blends it with a
 * delayed dry copy. prepare sets both oversamplers' rates before it measures the delay and builds
 * the dry rings, so it has to run before process can align the two paths. process upsamples, lets
 * shape work in place, downsamples, then mixes per host sample. The left oversampler's delay
 * stands for both channels.
 */
#include "blocks/distort/SaturationBlockOS.h"

#include "dsp/shaping/SaturationCurves.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

SaturationBlockOS::SaturationBlockOS (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

// BlockChain connects the strip's property signal to a lambda holding this block's raw pointer, so
// the connection must end with the block.
SaturationBlockOS::~SaturationBlockOS()
{
    Receiver::disconnect();
}

// Places count separately for parameters and switches, so Type may stand between Wet (1) and Atten
// (2). Drive's range has to stay above 0: shape divides by the curve at a gain proportional to it,
// and a tanh is 0 at 0.
ParamSpecList SaturationBlockOS::param_table()
{
    return in_enum_order ({
        param_at (drive, ParamSpec ("Drive", "DRIVE", "Drive")
                             .with_range (0.1f, 100.0f, 0.0f)
                             .with_centre (10.0f)
                             .with_default (0.3f)
                             .with_description ("Higher values lead to higher saturation.")),
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_default (1.0f)
                           .with_description ("Mixes the dry signal with the saturated signal. Set to full to use the module "
                                              "as a soft-clipper.")),
        switch_at (type_switch, ParamSpec ("Type", "TYPE", "Type")
                                    .with_choices ({ "SUBTLE", "WARM", "SOFT", "STRONG", "DIGITAL" }, 0)
                                    .with_description ("The type of saturation.")),
        param_at (atten, ParamSpec ("Atten", "ATT", "Attenuate")
                             .with_range (0.0f, 36.0f, 0.0f)
                             .with_default (0.0f)
                             .with_extra_text ("z06_02")
                             .with_description ("Attenuation of the saturated signal.")),
    });
}

BlockTypeEntry SaturationBlockOS::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "SATURATOR";
    e.short_name = "SATURAT";
    e.type_id = "Saturate";
    e.description = "This is saturation effect.";
    e.param_defs = &SaturationBlockOS::param_table;
    e.switch_list = { "Type" };
    e.make = BlockTypeEntry::maker_of<SaturationBlockOS>();
    return e;
}

// 20 dB gives 0.1; 36 dB, the top of the Atten range, gives about 0.016.
float SaturationBlockOS::attenuation_gain (float db) noexcept
{
    return -db <= -100.0f ? 0.0f : std::pow (10.0f, -db / 20.0f);
}

void SaturationBlockOS::create_engine()
{
    factor = 8;

    for (auto* os : { &left, &right })
        os->set_order (3, true);

    // Joining a chain at a known rate rebuilt the oversamplers, and with them the delay.
    if (rate > 0.0)
        size_dry_delays();
}

void SaturationBlockOS::size_dry_delays()
{
    // The dry signal waits for the peak of the shaped one, and the host is told the same.
    latency = left.measure_peak_delay();
    // process pushes before it pops, so a delay of 10 samples needs 11 slots.
    dry_delay_left = std::make_shared<RingBuffer> (std::max (latency + 1, 2), latency);
    dry_delay_right = std::make_shared<RingBuffer> (std::max (latency + 1, 2), latency);
}

void SaturationBlockOS::reset()
{
    jump_all_smoothers();
    attenuation.jump = true;

    // The list copies the shared pointers, not the rings, so clear reaches the ones process uses.
    // They are null until the first prepare.
    for (auto& d : { dry_delay_left, dry_delay_right })
        if (d != nullptr)
            d->clear();

    left.reset();
    right.reset();
}

void SaturationBlockOS::prepare (double new_rate)
{
    rate = new_rate;
    left.set_sample_rate (new_rate);
    right.set_sample_rate (new_rate);
    attenuation.retime (left.get_oversampled_rate());
    size_dry_delays();
}

int SaturationBlockOS::get_latency_samples() const
{
    return latency;
}

void SaturationBlockOS::shape (float* l, float* r, int count) noexcept
{
    const int type = saturation::clamp_type (get_switch_value (type_switch));
    auto& d = smoothers[drive];
    d.update (get_modulated_param (drive));

    // A moving Drive changes the gain and its normalisation, so both are recomputed per sample;
    // next is called once for the pair, which keeps left and right on the same step.
    if (d.is_ramping())
    {
        for (int i = 0; i < count; ++i)
        {
            const float g = saturation::gain (type, d.is_ramping()) * d.next();
            const float norm = 1.0f / saturation::curve (type, g);
            l[i] = saturation::curve (type, g * l[i]) * norm;
            r[i] = saturation::curve (type, g * r[i]) * norm;
        }
        return;
    }

    const float g = saturation::gain (type, false) * d.target;
    // Dividing by the curve at g maps an input of 1 back to 1: with a tanh and g = 10, an input of
    // 0.1 comes out near 0.76.
    const float norm = 1.0f / saturation::curve (type, g);

    // The curve is chosen once per block; the loops then run without a branch on the type.
    auto run = [&] (auto curve) {
        for (int i = 0; i < count; ++i)
        {
            l[i] = curve (g * l[i]) * norm;
            r[i] = curve (g * r[i]) * norm;
        }
    };

    switch (type)
    {
        case saturation::subtle:
        case saturation::warm: run ([] (float u) { return fast_tanh (u); }); break;
        case saturation::soft: run ([] (float u) { return saturation::curve (saturation::soft, u); }); break;
        case saturation::strong: run ([] (float u) { return soft_clip_parabolic (u); }); break;
        default: run ([] (float u) { return saturation::curve (saturation::digital, u); }); break;
    }
}

void SaturationBlockOS::process (StereoBuffer& buffer, int n)
{
    // get_switch_value reads the entry after the three smoothed ones without a bounds check; with
    // fewer than four entries the buffer stays untouched.
    if (params.size() < 4 || n <= 0)
        return;

    // The oversamplers' guards against denormals run where the call ends its cell of the grid.
    for (auto* os : { &left, &right })
        os->set_ends_cell (grid_phase + n >= kSubBlockSize);
    auto up_l = left.process_up (buffer.l, n);
    auto up_r = right.process_up (buffer.r, n);
    shape (up_l.data, up_r.data, std::min (up_l.size, up_r.size));
    left.process_down (buffer.l, n);
    right.process_down (buffer.r, n);

    update_smoother (wet);
    attenuation.update (attenuation_gain (get_modulated_param (atten)));

    const auto& d = *dry;
    auto* delay_l = dry_delay_left.get();
    auto* delay_r = dry_delay_right.get();

    for (int i = 0; i < n; ++i)
    {
        const float w = next_smoothed (wet);
        const float a = attenuation.next();
        float dl = d.l[i], dr = d.r[i];

        // The rings advance even when fully wet, so the delayed history is there as soon as Wet
        // drops.
        if (delay_l != nullptr && delay_r != nullptr)
        {
            delay_l->push (dl);
            delay_r->push (dr);
            dl = delay_l->pop();
            dr = delay_r->pop();
        }

        // Attenuation touches only the shaped share: w = 0.5 and a = 0.5 give half the dry signal
        // plus a quarter of the shaped one.
        buffer.l[i] = (1.0f - w) * dl + w * a * buffer.l[i];
        buffer.r[i] = (1.0f - w) * dr + w * a * buffer.r[i];
    }
}

} // namespace tessaron
