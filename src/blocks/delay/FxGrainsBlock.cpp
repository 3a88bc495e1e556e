/*
 * Feeds a granular engine through an FxHolder, turning four knobs into grain settings once per
 * buffer. create_engine() makes the pair and binds wet and on to the holder; process() computes
 * the rest and passes it to the engine before the holder runs. release_buffers() swaps the pair
 * for an unprepared one, so methods start by checking that a holder exists, and prepare() has to
 * follow before the new pair is sized.
 */
#include "blocks/delay/FxGrainsBlock.h"
#include "blocks/delay/DelayBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

FxGrainsBlock::FxGrainsBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxGrainsBlock::~FxGrainsBlock()
{
    engine.reset();
    holder.reset();
    Receiver::disconnect();
}

ParamSpecList FxGrainsBlock::param_table()
{
    return in_enum_order (
        { param_at (glitter, ParamSpec ("Glitter", "GLITT", "Glitter")
                                 .with_range (-2.0f, 2.0f, 0.0f)
                                 .centered()
                                 .with_description ("The probability of playing grains one octave higher or lower.")),
          param_at (detune, unit_knob ("Detune", "TUNE", "Detune", 0.1f, "The maximal amount of detuning the grains.")),
          param_at (jit, unit_knob ("Jit", "JIT", "Jit", 0.5f, "The irregularity of grain generation.")),
          param_at (calm, unit_knob ("Calm", "CALM", "Calm", 0.5f,
                                     "Low values create restless grains, higher values generate calmer grains.")),
          param_at (wet, unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the GRAIN effect.")) });
}

BlockTypeEntry FxGrainsBlock::catalogue_entry()
{
    return entry_of<FxGrainsBlock> ("GRAINS", "GRAINS", "GrainFx", "This is a granular effect.", {});
}

void FxGrainsBlock::glitter_to_pitch (float g, float& pitch, float& probability) noexcept
{
    // Three zones share the knob. At -1.5 the result is pitch -12 with 0.5, at 0.4 it is pitch 0
    // with 0.4, and at 1.5 it is pitch 12 with -0.5. The second value keeps its sign, and the
    // borders -1 and 1 belong to the middle and the upper zone.
    if (g < -1.0f)
    {
        pitch = -12.0f;
        probability = g + 2.0f;
    }
    else if (g < 1.0f)
    {
        pitch = 0.0f;
        probability = g;
    }
    else
    {
        pitch = 12.0f;
        probability = g - 2.0f;
    }
}

void FxGrainsBlock::create_engine()
{
    engine = std::make_shared<GrainFx> (20, 10.0f);
    holder = std::make_shared<FxHolder> (engine);

    holder->connections->bind_param (&holder->params->wet, param_named ("Wet"));
    holder->connections->bind_param (&holder->params->on, on_param);
    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);

    // If the rate is already known, the new pair is prepared at once; otherwise it waits for
    // prepare().
    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

void FxGrainsBlock::release_buffers()
{
    // A block that never had an engine has no buffers to give up and does not gain one here.
    if (holder != nullptr)
        remake_engine_unprepared();
}

void FxGrainsBlock::reset()
{
    if (auto h = holder)
    {
        h->request_reset();
        // The engine is used without a test because it is created together with the holder. The
        // rings are cleared directly, in addition to the holder's own reset request.
        engine->impl->clear_rings();
    }
}

void FxGrainsBlock::settle()
{
    if (auto* h = holder.get())
        h->request_settle();
}

void FxGrainsBlock::prepare (double rate)
{
    if (auto h = holder)
        h->prepare (rate);
}

// Unlike reset(), this only files the request with the holder and leaves the rings alone.
void FxGrainsBlock::request_clear()
{
    if (auto h = holder)
        h->request_reset();
}

void FxGrainsBlock::process (StereoBuffer& buffer, int n)
{
    // Local copies keep both objects alive to the end of this call, even if the members come to
    // point at a new pair.
    auto h = holder;
    auto e = engine;

    if (h == nullptr || e == nullptr || num_smoothed <= wet || ! all_present (*this))
        return;

    const float g = get_modulated_param (glitter);
    const float d = get_modulated_param (detune);
    const float j = get_modulated_param (jit);
    const float c = get_modulated_param (calm);

    float pitch = 0.0f, probability = 0.0f;
    glitter_to_pitch (g, pitch, probability);

    // Calm raises the overlap in a straight line from 2 to 12, but the length by its cube, from
    // 0.02 to 9.02, which leaves fine control at the low end. At calm 0.5 they are 7 and 1.145.
    // Jitter is cubed too: 0.5 gives 0.375, not 1.5.
    const float overlap = 10.0f * c + 2.0f;
    const float length = 9.0f * c * c * c + 0.02f;
    const float jitter = 3.0f * j * j * j;
    e->set_params (overlap, length, jitter, pitch, probability, d, 1.0f, 0.0f);
    h->process_replacing (buffer, n, grid_phase);
}

} // namespace tessaron
