/*
 * Forwards the block's audio and control calls to a holder that runs the reverb engine. Derived
 * classes create the holder in create_engine and then call bind_holder, which connects parameters
 * to the engine's fields. Until a holder exists, the forwarding methods do nothing.
 */
#include "blocks/reverb/FxHolderReverbBlock.h"

namespace tessaron
{

namespace
{
constexpr double holder_silence_tail = 2.0;
constexpr float holder_output_flush = 1.0e-7f;
} // namespace

FxHolderReverbBlock::FxHolderReverbBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxHolderReverbBlock::~FxHolderReverbBlock()
{
    // Disconnects while the holder still exists, and only then gives up this block's share of it.
    Receiver::disconnect();
    holder.reset();
}

void FxHolderReverbBlock::reset()
{
    if (auto* h = holder.get())
        h->request_reset();
}

void FxHolderReverbBlock::settle()
{
    if (auto* h = holder.get())
        h->request_settle();
}

void FxHolderReverbBlock::prepare (double rate)
{
    if (auto* h = holder.get())
        h->prepare (rate);
}

void FxHolderReverbBlock::process (StereoBuffer& buffer, int n)
{
    if (auto* h = holder.get())
        h->process_replacing (buffer, n, grid_phase);
}

void FxHolderReverbBlock::release_buffers()
{
    // A block that never got an engine has nothing to release, and none is built for it here.
    if (holder != nullptr)
        remake_engine_unprepared();
}

void FxHolderReverbBlock::bind_holder (std::initializer_list<std::pair<const char*, float*>> fields)
{
    // The holder must already be set: unlike the methods above, this one dereferences it
    // unchecked.
    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, param_named ("Wet"));
    c.bind_param (&holder->params->on, on_param);
    for (const auto& [generic_id, field] : fields)
        c.bind_param (field, param_named (generic_id));

    holder->set_silence_tail (holder_silence_tail);
    holder->set_output_flush (holder_output_flush);
}

} // namespace tessaron
