#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "modulation/BpmSync.h"

#include <algorithm>
#include <functional>

namespace tessaron
{

// The parts the delay blocks share: their tempo and rate controls, their rows and catalogue entries.
// Private to the blocks' own sources, as an anonymous namespace is to one source.
namespace
{
const juce::StringArray off_on_choices { "OFF", "ON" };

inline BpmSync::HostTempo host_tempo_of (const std::shared_ptr<BlockContext>& model)
{
    if (model != nullptr && model->host_tempo != nullptr)
        return model->host_tempo;

    return [] { return 120.0; };
}

/** The tempo-synced delay in milliseconds, clamped as the delay blocks clamp it. */
inline float delay_ms_of (const BpmSync& sync, int voice) noexcept
{
    const double hz = sync.get_hz (voice);
    const double ms = hz > 0.0 ? 1000.0 / hz : 3600000.0;
    const float t = (float) ms;
    return t < 5.0f ? 5.0f : std::min (t, 5000.0f);
}

/** The tempo controls of a delay panel: with the tempo tabs, a slider for its own tempo and a
        press on the host tempo that leaves the sync; else a press on the tempo opens the menu of
        tempos. */
inline void build_tempo_controls (BlockPanel& panel, std::shared_ptr<PluginParam> sync, std::shared_ptr<PluginParam> bpm)
{
    if (sync == nullptr || bpm == nullptr)
        return;

    if (panel.has_tabbed_layout ("bpm_detail_tabs"))
    {
        if (panel.has_widget ("bpm_bdt_sld"))
            panel.link_syncable_source ("bpm_bdt_sld", bpm);

        for (const juce::String id : { "bpm_bdt_txt", "bpm_bdt" })
            if (panel.has_widget (id))
                panel.on_mouse_down (id, [&panel, sync] {
                    if (sync->get_value01() > 0.5f)
                        panel.set_param_normalized (sync->def.id, 0.0f);
                });
        return;
    }

    for (const juce::String id : { "bpm", "bpm_value" })
        if (panel.has_widget (id))
            panel.on_mouse_down (id, [&panel, id, sync_id = sync->def.id, bpm_id = bpm->def.id] {
                panel.show_bpm_menu (id, sync_id, bpm_id, "change bpm");
            });
}

/** The tempo display of a delay panel, and the tempo tabs' page while synced. */
inline std::function<void()> tempo_display (BlockPanel& panel, const PluginParam& sync, const PluginParam& bpm, float& cache)
{
    const bool tabs = panel.has_tabbed_layout ("bpm_detail_tabs");
    return panel.tempo_display (sync.def.id, bpm.def.id, tabs ? "bpm_bdt" : "bpm_value", tabs ? "bpm_detail_tabs" : "", cache);
}

inline void run (const std::function<void()>& display)
{
    if (display)
        display();
}

inline void refresh_tooltip (BlockPanel& panel, const juce::String& id, const juce::String& text, juce::String& shown)
{
    if (text != shown)
    {
        shown = text;
        panel.set_tooltip (id, text);
        // The rate changes while its dial is held: the tooltip line follows it.
        panel.refresh_tooltip();
    }
}

/** Whether every parameter a block reads exists (outside a model none does). */
inline bool all_present (const BlockWithParams& block)
{
    return std::all_of (block.params.begin(), block.params.end(), [] (auto& p) { return p != nullptr; });
}

template <typename Block>
inline BlockTypeEntry entry_of (const char* display, const char* short_name, const char* type_id, const char* description,
                                juce::StringArray switches)
{
    BlockTypeEntry e;
    e.display_name = display;
    e.short_name = short_name;
    e.type_id = type_id;
    e.description = description;
    e.param_defs = &Block::param_table;
    e.switch_list = std::move (switches);
    e.make = BlockTypeEntry::maker_of<Block>();
    return e;
}

inline ParamSpec unit_knob (const char* id, const char* short_name, const char* name, float default01, const char* description)
{
    return ParamSpec (id, short_name, name).with_range (0.0f, 1.0f, 0.0f).with_default (default01).with_description (description);
}

inline ParamSpec rate_knob (const char* id, const char* short_name, const char* name, float default01, const char* description)
{
    return ParamSpec (id, short_name, name)
        .with_range (0.25f, 48.0f, 0.0f)
        .with_centre (4.0f)
        .centered()
        .with_default (default01)
        .with_description (description);
}

inline ParamSpec bpm_knob()
{
    return ParamSpec ("Bpm", "BPM", "BPM").with_range (20.0f, 400.0f, 0.0f).with_default (0.263158f);
}

inline ParamSpec switch_of (const char* id, const char* short_name, const char* name, const juce::StringArray& choices, int index,
                            const char* description)
{
    return ParamSpec (id, short_name, name).with_choices (choices, index).with_description (description);
}
} // namespace

} // namespace tessaron
