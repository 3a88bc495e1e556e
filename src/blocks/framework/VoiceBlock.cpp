/*
 * Carries what blocks share: the parameter list, one smoother for each smoothed parameter, the
 * on/off fade and the steps that keep them in time. The constructor looks the parameters up and
 * enters the block in its context's list of live blocks, which the destructor leaves again. The
 * smoothers take new values from update_param_smoothers and their rate from retime_for, while
 * skip_rest carries them over a silent rest. Smoother i belongs to params[i], so the two lists
 * must keep the same order.
 */
#include "blocks/framework/VoiceBlock.h"

#include "params/ParamRegistry.h"

#include <algorithm>
#include <limits>

namespace tessaron
{

VoiceBlock::VoiceBlock (juce::String module_id_, juce::String instance_id_, juce::String type_id_, juce::String name_,
                        juce::String short_name_, int instance_, int sort_order_, juce::String description_, int voice_,
                        juce::String on_param_id, juce::StringArray smoothed_ids, juce::StringArray switch_ids,
                        std::shared_ptr<BlockContext> context_)
{
    module_id = std::move (module_id_);
    instance_id = std::move (instance_id_);
    type_id = std::move (type_id_);
    name = std::move (name_);
    short_name = std::move (short_name_);
    instance = instance_;
    sort_order = sort_order_;
    description = std::move (description_);
    context = std::move (context_);
    voice = voice_;

    // Without a context or a registry each lookup gives null, and the block is still built.
    auto* registry = context != nullptr ? context->param_registry : nullptr;
    auto lookup = [registry] (const juce::String& id) -> std::shared_ptr<PluginParam> {
        return registry != nullptr ? registry->get_param (id) : nullptr;
    };

    // Smoothed parameters come first and switches after them, so switch k sits at
    // params[num_smoothed + k]. A lookup that gives null still takes a slot, so later positions do
    // not shift.
    for (auto& id : smoothed_ids)
        params.push_back (lookup (id));

    for (auto& id : switch_ids)
        params.push_back (lookup (id));

    num_smoothed = smoothed_ids.size();
    num_switches = switch_ids.size();

    if (on_param_id.isNotEmpty())
        on_param = lookup (on_param_id);

    if (context != nullptr)
        undo_manager = context->undo_manager;

    dry = std::make_shared<StereoBuffer> (max_block);
    smoothers.resize ((size_t) num_smoothed);

    if (context != nullptr)
        context->live_blocks.addIfNotAlreadyThere (this);
}

VoiceBlock::~VoiceBlock()
{
    Receiver::disconnect();

    if (context != nullptr)
        context->live_blocks.removeAllInstancesOf (this);
}

void VoiceBlock::update_smoother (int i) noexcept
{
    auto* p = params[(size_t) i].get();

    if (p != nullptr)
        smoothers[(size_t) i].update (p->get_voice_modulated_value (voice));
}

void VoiceBlock::update_param_smoothers() noexcept
{
    for (int i = 0; i < num_smoothed; ++i)
        update_smoother (i);
}

void VoiceBlock::jump_all_smoothers() noexcept
{
    for (auto& s : smoothers)
        s.jump = true;
}

void VoiceBlock::skip_rest (std::int64_t samples) noexcept
{
    if (samples <= 0)
        return;

    // A value the host changed while the instance rested glides from where it stood, as it
    // would have the moment the change came.
    update_param_smoothers();
    // The count is 64-bit but the smoothers get an int, so a longer rest is capped here; the
    // block's own skip still gets the full count.
    const int steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    for (auto& s : smoothers)
        s.skip (steps);
    fade.skip (steps);
    skip (samples);
}

void VoiceBlock::set_smoother_time (int i, float seconds) noexcept
{
    auto& s = smoothers[(size_t) i];
    s.set_time (seconds, s.rate);
}

void VoiceBlock::set_fade_time (float seconds) noexcept
{
    fade.ramp_time = seconds;

    // Before a rate is known only the time is stored; retime_for applies it later.
    if (fade.rate > 0.0)
    {
        fade.retime (fade.rate);
        fade.jump = true;
    }
}

void VoiceBlock::retime_for (double rate) noexcept
{
    sample_rate = rate;

    for (auto& s : smoothers)
        s.retime (rate);

    fade.retime (rate);
}

void VoiceBlock::set_in_use (bool flag) noexcept
{
    in_use = flag;
    fade.restart_from_zero();
}

void VoiceBlock::remake_engine_unprepared()
{
    // create_engine runs with the rate at -1, as it stands before the first retime_for, and the
    // old rate then returns.
    const double rate = sample_rate;
    sample_rate = -1.0;
    create_engine();
    sample_rate = rate;
}

} // namespace tessaron
