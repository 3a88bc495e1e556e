#include "engine/filter/FilterChain.h"
#include "engine/filter/FilterChainKernel.h"

#include <algorithm>
#include <cstring>

namespace tessaron
{

namespace
{
std::shared_ptr<FilterModel> make_model (int index)
{
    switch (index)
    {
        case 0: return std::make_shared<Oberheim1Filter>();
        case 1: return std::make_shared<SteinerParker1Filter>();
        case 2: return std::make_shared<DiodeFilter>();
        case 3: return std::make_shared<Korg1Filter>();
        default: return std::make_shared<MoogFilter>();
    }
}

// Started at the value: the next new target ramps from it, on a fresh smoother as on a used one.
void start_at (Smoother& s, float value) noexcept
{
    s.current = s.target = value;
    s.steps_left = 0;
    s.jump = false;
}
} // namespace

float FilterChain::tracked (float cutoff, float factor) noexcept
{
    return std::clamp (cutoff * factor, 20.0f, 20000.0f);
}

FilterChain::FilterChain()
    : switch_a ([this] (StereoBuffer& io, int n) {
          if (model_index != selector.get_current())
              selector.select (model_index);
          selector.process (io, n);
      }),
      switch_b ([this] (StereoBuffer& io, int n) {
          if (serial)
          {
              filter_b[0]->process_b_pair (*filter_b[1], io.l, io.r, n);
              return;
          }
          filter_b[0]->process_b_pair (*filter_b[1], copy_left.data, copy_right.data, n);
          average_parallel (io, n);
      })
{
    for (int m = 0; m < num_models; ++m)
    {
        for (int c = 0; c < 2; ++c)
            models[(size_t) m][(size_t) c] = make_model (m);
        auto* left = models[(size_t) m][0].get();
        auto* right = models[(size_t) m][1].get();
        selector.add_step ([left, right] (StereoBuffer& io, int n) { left->process_pair (*right, io.l, io.r, n); });
    }

    selector.set_warm_up (model_warm_up_samples);

    filter_b[0] = std::make_shared<MoogFilter>();
    filter_b[1] = std::make_shared<MoogFilter>();

    start_at (cutoff_a, 20.0f);
    start_at (resonance_a, 0.0f);
    start_at (cutoff_b, 20.0f);
}

void FilterChain::prepare (double rate)
{
    sample_rate = rate;
    // Prepared and then reset here, so the first note's reset finds the models as a reset
    // leaves them and passes them by.
    for (auto& pair : models)
        for (auto& m : pair)
        {
            m->prepare (rate);
            m->reset();
        }
    models_in_use = 1u << 4;
    for (auto& b : filter_b)
        b->prepare (rate);
    if (partners == nullptr)
        partners = std::make_shared<SilentPartners>();
    partners->prepare (rate);
    selector.prepare (rate);
    switch_a.prepare (rate);
    switch_b.prepare (rate);
    for (auto* s : { &cutoff_a, &resonance_a, &cutoff_b, &resonance_b })
        s->prepare (rate);
    moved = true;
}

void FilterChain::set_silent_partners (std::shared_ptr<SilentPartners> set)
{
    partners = std::move (set);
    if (partners != nullptr && sample_rate > 0.0)
        partners->prepare (sample_rate);
}

void FilterChain::reset (float noteHz, bool trackingOn, float cutoffA, float resonanceA, float cutoffB, float resonanceB) noexcept
{
    note_frequency = noteHz;
    tracking = trackingOn;

    const float T = tracking ? note_frequency / 260.0f : 1.0f;
    const ResetValues values { tracked (cutoffA, T), resonanceA, tracked (cutoffB, T), resonanceB, cutoffA, cutoffB, model_index };
    // Unmoved since a reset from the same values (the same bits), everything is as this reset
    // would leave it: the other models unused, the ladders, smoothers, switches and selector as set.
    if (! moved && std::memcmp (&values, &last_reset, sizeof (values)) == 0)
        return;
    last_reset = values;
    moved = false;

    for (int m = 0; m < num_models; ++m)
        if ((models_in_use >> m) & 1u)
            for (auto& model : models[(size_t) m])
                model->reset();
    // The ladder (model 4) is set from the cutoff below on every reset, so it always counts as in use.
    models_in_use = 1u << 4;
    for (auto& b : filter_b)
        b->reset();

    for (auto& m : models[4])
        static_cast<MoogFilter&> (*m).reset_to (values.ladder_cutoff_a, resonanceA);
    for (auto& b : filter_b)
        b->reset_to (values.ladder_cutoff_b, resonanceB);

    start_at (cutoff_a, cutoffA);
    start_at (resonance_a, resonanceA);
    start_at (cutoff_b, cutoffB);
    start_at (resonance_b, resonanceB);

    switch_a.set_jump();
    switch_b.set_jump();
    selector.set_now (model_index);
}

void FilterChain::process (StereoBuffer& io, int n) noexcept
{
    prepare_a (io, n);
    if (model_index == 0 && plays_model_alone() && partners != nullptr && partners->get_sample_rate() == sample_rate)
        process_first_model_in_lanes (io, n);
    else
        switch_a.process (io, n);
    prepare_b (io, n);
    switch_b.process (io, n);
}

void FilterChain::process_first_model_in_lanes (StereoBuffer& io, int n) noexcept
{
    jassert (n <= kSubBlockSize);
    // Silence in, silence out (the DC blockers, the oversampler and the recursion start at rest
    // and stay there); cleared all the same, so nothing can build up in them.
    auto& silent = *partners;
    silent.io.clear (n);
    models[0][0]->process_two (*models[0][1], *silent.first_model[0], *silent.first_model[1], io.l, io.r, silent.io.l,
                               silent.io.r, n);
}

void FilterChain::process_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    prepare_a (io, n);
    other.prepare_a (otherIo, n);
    run_a_two (other, io, otherIo, n);
    // A's outputs are scaled back below, where the routing needs them.
    prepare_b (io, n, false);
    other.prepare_b (otherIo, n, false);
    run_b_two (other, io, otherIo, n);
}

void FilterChain::process_four (FilterChain* const (&chains)[4], StereoBuffer* const (&io)[4], int n) noexcept
{
    for (int v = 0; v < 4; ++v)
        chains[v]->prepare_a (*io[v], n);
    // Filter A playing the first model alone in all four: the eight recursions in one loop.
    bool firstModels = true;
    for (auto* c : chains)
        firstModels = firstModels && c->model_index == 0 && c->plays_model_alone();
    if (firstModels)
    {
        Oberheim1Filter* models[8];
        float* channels[8];
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 2; ++k)
            {
                models[2 * v + k] = static_cast<Oberheim1Filter*> (chains[v]->models[0][(size_t) k].get());
                channels[2 * v + k] = k == 0 ? io[v]->l : io[v]->r;
            }
        Oberheim1Filter::process_four (models, channels, n);
    }
    else
    {
        chains[0]->run_a_two (*chains[1], *io[0], *io[1], n);
        chains[2]->run_a_two (*chains[3], *io[2], *io[3], n);
    }
    for (int v = 0; v < 4; ++v)
        chains[v]->prepare_b (*io[v], n, false);

    // Filter B fully on in all four, routed alike: the eight ladders in one loop.
    bool together = true;
    for (auto* c : chains)
        together = together && c->switch_b.is_fully_on() && c->serial == chains[0]->serial;
    if (! together)
    {
        chains[0]->run_b_two (*chains[1], *io[0], *io[1], n);
        chains[2]->run_b_two (*chains[3], *io[2], *io[3], n);
        return;
    }
    const bool serial = chains[0]->serial;
    MoogFilter* ladders[8];
    float* channels[8];
    for (int v = 0; v < 4; ++v)
    {
        auto& c = *chains[v];
        if (serial)
            c.scale_a_output (*io[v], n);
        for (int k = 0; k < 2; ++k)
            ladders[2 * v + k] = c.filter_b[k].get();
        channels[2 * v] = serial ? io[v]->l : c.copy_left.data;
        channels[2 * v + 1] = serial ? io[v]->r : c.copy_right.data;
    }
    MoogFilter::process_b_four (ladders, channels, n);
    if (! serial)
        // The scaling and the mean in one pass.
        for (int v = 0; v < 4; ++v)
            chains[v]->average_parallel (*io[v], n, a_output_gain);
}

void FilterChain::run_a_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    // Filter A plays its model alone, fully on, in both (no switch or crossfade running): the
    // two voices' pairs run in one loop.
    const int m = model_index;
    if (plays_model_alone() && other.plays_model_alone() && other.model_index == m)
        models[(size_t) m][0]->process_two (*models[(size_t) m][1], *other.models[(size_t) m][0], *other.models[(size_t) m][1],
                                            io.l, io.r, otherIo.l, otherIo.r, n);
    else
    {
        switch_a.process (io, n);
        other.switch_a.process (otherIo, n);
    }
}

void FilterChain::run_b_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    if (switch_b.is_fully_on() && other.switch_b.is_fully_on() && serial == other.serial)
    {
        if (serial)
        {
            scale_a_output (io, n);
            other.scale_a_output (otherIo, n);
            filter_b[0]->process_b_two (*filter_b[1], *other.filter_b[0], *other.filter_b[1], io.l, io.r, otherIo.l, otherIo.r,
                                        n);
            return;
        }
        filter_b[0]->process_b_two (*filter_b[1], *other.filter_b[0], *other.filter_b[1], copy_left.data, copy_right.data,
                                    other.copy_left.data, other.copy_right.data, n);
        // The scaling and the mean in one pass.
        average_parallel (io, n, a_output_gain);
        other.average_parallel (otherIo, n, a_output_gain);
    }
    else
    {
        scale_a_output (io, n);
        other.scale_a_output (otherIo, n);
        switch_b.process (io, n);
        other.switch_b.process (otherIo, n);
    }
}

void FilterChain::scale_a_output (StereoBuffer& io, int n) noexcept
{
    Buffer::apply_gain (io.l, a_output_gain, n);
    Buffer::apply_gain (io.r, a_output_gain, n);
}

bool FilterChain::plays_model_alone() const noexcept
{
    return switch_a.is_fully_on() && ! selector.is_switching() && selector.get_current() == model_index && model_index >= 0
        && model_index < num_models;
}

void FilterChain::average_parallel (StereoBuffer& io, int n, float gain) noexcept
{
    if (gain == 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            io.l[i] = 0.5f * (io.l[i] + copy_left.data[i]);
            io.r[i] = 0.5f * (io.r[i] + copy_right.data[i]);
        }
        return;
    }
    average_scaled (io.l, copy_left.data, gain, n);
    average_scaled (io.r, copy_right.data, gain, n);
}

void FilterChain::prepare_a (StereoBuffer& io, int n) noexcept
{
    moved = true;
    // The models this block may run or set: the chosen one and the selector's two.
    for (int m : { model_index, selector.get_current(), selector.get_target() })
        if (m >= 0 && m < num_models)
            models_in_use |= 1u << m;
    // The input as it comes for the parallel routing, then scaled for filter A, in one pass.
    copy_then_scale (io.l, copy_left.data, 0.25f, n);
    copy_then_scale (io.r, copy_right.data, 0.25f, n);

    if (! piece_continues)
    {
        cell_cutoff_a = cutoff_a.get_current();
        cell_resonance_a = resonance_a.get_current();
        const int cell = piece_cell_length > 0 ? piece_cell_length : n;
        cutoff_a.skip (cell);
        resonance_a.skip (cell);
    }
    const float a = cell_cutoff_a;
    const float r = cell_resonance_a;

    track = tracking ? note_frequency / 260.0f : 1.0f;

    const float g = tracked (a, track);
    last_cutoff_a = g;
    const float r3 = r * r * r;
    const float resonances[num_models] = { 0.7f * r3, r, 0.99f * r, r3, r };
    // Only the models that can sound in this block get their coefficients: the one playing, the
    // one being switched to, and the one the switch will choose. The others are set when chosen
    // and then warm up before they are heard. A cell's later pieces play with what its first
    // piece set: a setting may step a model's own smoother (the diode model's resonance), once
    // per cell however the cell is cut.
    for (int m = 0; m < num_models && ! piece_continues; ++m)
    {
        const bool used = m == model_index || m == selector.get_current() || m == selector.get_target();
        if (used)
            for (auto& model : models[(size_t) m])
                model->set (g, resonances[m]);
    }

    switch_a.set_on (a_on);
}

void FilterChain::prepare_b (StereoBuffer& io, int n, bool scale) noexcept
{
    if (scale)
        scale_a_output (io, n);

    if (! piece_continues)
    {
        cell_cutoff_b = cutoff_b.next();
        cell_resonance_b = resonance_b.next();
        const int cell = piece_cell_length > 0 ? piece_cell_length : n;
        cutoff_b.skip (cell);
        resonance_b.skip (cell);
    }
    const float b = cell_cutoff_b;
    const float q = cell_resonance_b;

    const float gB = linked ? last_cutoff_a : tracked (b, track);
    for (auto& f : filter_b)
    {
        f->set_cutoff (gB);
        f->set_resonance (q);
    }

    switch_b.set_on (b_on);
}

int FilterChain::get_latency_samples() const noexcept
{
    return get_latency_samples_for (a_on, model_index);
}

int FilterChain::get_latency_samples_for (bool aOn, int model) const noexcept
{
    if (! aOn || model < 0 || model >= 4)
        return 0;
    return models[(size_t) model][0]->get_latency_samples();
}

} // namespace tessaron
