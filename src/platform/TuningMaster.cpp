/*
 * Binds the functions of a tuning master library at run time and answers tuning questions for one
 * instrument. TuningMasterLibrary opens the library and fills a table of function pointers; a
 * TuningClient shares that table, registers on construction and deregisters on destruction. Each
 * query asks first whether a master is present, then tries the channel's own answer, then the
 * common one, and last the client's stored values. remember_master_table() refreshes those stored
 * values, so the tuning can outlast the master.
 */
#include "platform/TuningMaster.h"

#include <cmath>

namespace tessaron::platform
{

namespace
{
// Keeps the open library and its function table in one allocation, so that one reference count
// governs both.
struct LoadedLibrary
{
    juce::DynamicLibrary library;
    TuningMasterApi api;
};

template <typename Fn>
void bind (juce::DynamicLibrary& library, Fn& slot, const char* name)
{
    // A name the library lacks leaves the slot null, which is why callers test each pointer before
    // use.
    slot = reinterpret_cast<Fn> (library.getFunction (name));
}
} // namespace

juce::File TuningMasterLibrary::default_location()
{
    return juce::File ("/usr/local/lib/libMTS.so");
}

std::shared_ptr<const TuningMasterApi> TuningMasterLibrary::load (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    auto loaded = std::make_shared<LoadedLibrary>();

    if (! loaded->library.open (path))
        return {};

    auto& lib = loaded->library;
    auto& api = loaded->api;
    bind (lib, api.register_client, "MTS_RegisterClient");
    bind (lib, api.deregister_client, "MTS_DeregisterClient");
    bind (lib, api.has_master, "MTS_HasMaster");
    bind (lib, api.should_filter_note, "MTS_ShouldFilterNote");
    bind (lib, api.should_filter_note_multi_channel, "MTS_ShouldFilterNoteMultiChannel");
    bind (lib, api.get_tuning_table, "MTS_GetTuningTable");
    bind (lib, api.get_multi_channel_tuning_table, "MTS_GetMultiChannelTuningTable");
    bind (lib, api.use_multi_channel_tuning, "MTS_UseMultiChannelTuning");
    bind (lib, api.get_scale_name, "MTS_GetScaleName");

    // The table shares ownership of the library, so the functions outlive every user of them.
    return std::shared_ptr<const TuningMasterApi> (loaded, &loaded->api);
}

std::shared_ptr<const TuningMasterApi> TuningMasterLibrary::shared()
{
    // Initialised once, even when several threads arrive together. A failed load is kept as well:
    // a library installed later is not picked up until the process restarts.
    static const auto api = load (default_location().getFullPathName());
    return api;
}

//==============================================================================
TuningClient::TuningClient (std::shared_ptr<const TuningMasterApi> master_api)
    : api (std::move (master_api))
{
    // Every note has a valid frequency before any master is heard of, so the fallback never reads
    // an unset value.
    for (int note = 0; note < 128; ++note)
        own_table[(size_t) note].store (equal_tempered (note));

    if (api != nullptr && api->register_client != nullptr)
        api->register_client();
}

TuningClient::~TuningClient()
{
    if (api != nullptr && api->deregister_client != nullptr)
        api->deregister_client();
}

double TuningClient::equal_tempered (int note) noexcept
{
    // Note 69 gives 440 Hz, and each 12 notes double it: note 81 gives 880 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

bool TuningClient::usable (double frequency) noexcept
{
    return std::isfinite (frequency) && frequency > 0.0;
}

bool TuningClient::has_master() const
{
    return api != nullptr && api->has_master != nullptr && api->has_master();
}

// Uses api without a null test, so callers must have seen has_master() return true. The range test
// comes first, so that no channel outside 0..15 reaches the library.
bool TuningClient::uses_multi_channel (int channel) const
{
    return channel >= 0 && channel < 16 && api->use_multi_channel_tuning != nullptr
        && api->use_multi_channel_tuning ((char) channel);
}

bool TuningClient::should_filter_note (int note, int channel) const
{
    if (! has_master())
        return false;

    const auto n = (char) (note & 0x7F);

    // When the channel has its own tuning but the library has no filter for it, the common filter
    // below decides.
    if (uses_multi_channel (channel) && api->should_filter_note_multi_channel != nullptr)
        return api->should_filter_note_multi_channel (n, (char) channel);

    return api->should_filter_note != nullptr && api->should_filter_note (n, (char) channel);
}

double TuningClient::note_to_frequency (int note, int channel) const
{
    // Keeps the index inside the 128 entries; note 128 would read entry 0.
    const int n = note & 0x7F;

    if (has_master())
    {
        if (uses_multi_channel (channel) && api->get_multi_channel_tuning_table != nullptr)
            if (const auto* table = api->get_multi_channel_tuning_table ((char) (channel & 0x0F)))
                if (usable (table[n]))
                    return table[n];

        if (api->get_tuning_table != nullptr)
            if (const auto* table = api->get_tuning_table())
                if (usable (table[n]))
                    return table[n];
    }

    return own_table[(size_t) n].load (std::memory_order_relaxed);
}

juce::String TuningClient::scale_name() const
{
    if (has_master() && api->get_scale_name != nullptr)
        if (const auto* name = api->get_scale_name())
            return juce::String::fromUTF8 (name);

    return own_scale_name;
}

void TuningClient::remember_master_table()
{
    if (! has_master() || api->get_tuning_table == nullptr)
        return;

    if (const auto* table = api->get_tuning_table())
        for (int note = 0; note < 128; ++note)
            if (usable (table[note]))
                own_table[(size_t) note].store (table[note], std::memory_order_relaxed);
}

} // namespace tessaron::platform
