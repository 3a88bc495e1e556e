#pragma once

#include "params/IModSys.h"
#include "foundation/threads/LockedSharedPtr.h"
#include "params/PluginParam.h"
#include "state/TheState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <vector>

namespace tessaron
{

/** Every run-time parameter of an instance by id, ordered by id (code point order). A published
    map is never changed; every change publishes a new one. */
using KeyMap = std::map<juce::String, std::shared_ptr<PluginParam>>;
using ParamList = std::vector<std::shared_ptr<PluginParam>>;

/** The run-time parameters of one instance: the host parameters, made from the definitions and
    the parameter state, and the parameters of the DYN_PARAM nodes of the state tree, which come
    and go with the state. It also keeps the list of modulated parameters and refreshes their
    offsets on the audio thread every 32 samples, for the instrument and for each voice.

    It hears every tree of the state (an empty listener type). */
class ParamRegistry : public TheState::Listener
{
public:
    static constexpr int refresh_interval = 32;

    ParamRegistry (juce::AudioProcessorValueTreeState& parameter_state, juce::UndoManager* undo_manager, int num_voices,
                   std::shared_ptr<IModSys> mod_sys);
    ~ParamRegistry() override;

    ParamRegistry (const ParamRegistry&) = delete;
    ParamRegistry& operator= (const ParamRegistry&) = delete;

    // Lookups (message thread, or any thread that may wait for the spin lock).
    std::shared_ptr<PluginParam> get_param (const juce::String& id) const;
    bool has_param (const juce::String& id) const;
    std::shared_ptr<PluginParam> find_param (const juce::ValueTree& tree, const juce::String& id) const;
    std::shared_ptr<PluginParam> get_param_in_tree (const juce::ValueTree& tree, const juce::String& name) const;
    juce::StringArray get_host_param_ids() const;
    int get_num_host_params() const;
    juce::StringArray get_param_ids_in_group (const juce::String& group) const;
    float get_default_value (const juce::String& id) const;
    juce::StringArray get_groups() const { return groups; }
    juce::UndoManager* get_undo_manager() const { return undo_manager; }

    // Message thread.
    void reset_group (const juce::String& group);
    void reset_params_except (const juce::StringArray& ids);
    void add_modulated_param (const std::shared_ptr<PluginParam>& param);
    void on_modulation_removed (const std::shared_ptr<PluginParam>& param);

    /** Registers a parameter for every DYN_PARAM node with an object id in the subtree (the
        node itself first, then its children, depth first); ids already known are kept. */
    void add_params_in (const juce::ValueTree& tree);

    /** Unregisters the parameters of every DYN_PARAM node in the subtree. */
    void remove_params_in (const juce::ValueTree& tree);

    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    // Audio thread: never waits, never frees.
    void advance_global (int samples);
    void update_global_offsets();
    void advance_voice (int voice, int samples);
    void update_voice_offsets (int voice);
    /** The same pass, answering whether a second pass at once would store the same offsets:
        true when every offset was stored from the newest computer and no offset the pass
        changed was read while it ran (by a source that reads parameters: a macro, a strip). */
    bool update_voice_offsets_settled (int voice);

    /** Audio thread: the sources' start_voice calls of a voice's start run between these. A
        pass for that voice asked for in between (a macro's start asks) is left out while no
        source moved since a pass that found the offsets settled; `sources_moved` after any
        start that may have changed what a source reads. */
    void open_voice_start (int voice) noexcept;
    void sources_moved() noexcept { start_settled = false; }
    bool start_is_settled() const noexcept { return start_settled; }
    void close_voice_start() noexcept;

    std::shared_ptr<IModSys> mod_sys;
    LockedSharedPtr<KeyMap> params;
    LockedSharedPtr<ParamList> modulated;
    juce::UndoManager* undo_manager;
    int32_t num_voices;
    int32_t global_countdown = 0;
    std::vector<int32_t> voice_countdowns;
    int starting_voice = -1;
    bool start_settled = false;
    juce::StringArray groups;

private:
    std::shared_ptr<ParamList> audio_modulated; // the audio thread's adopted list

    template <typename Fn>
    void for_each_host_param (Fn&& fn) const;
};

/** Looks parameters up by id for an engine unit that binds them once, and remembers whether any
    id was unknown. */
class ParamLookup
{
public:
    explicit ParamLookup (const ParamRegistry& r)
        : registry (r)
    {
    }

    std::shared_ptr<PluginParam> operator() (const char* id)
    {
        auto p = registry.get_param (id);
        missing = missing || p == nullptr;
        return p;
    }

    bool all_found() const noexcept { return ! missing; }

private:
    const ParamRegistry& registry;
    bool missing = false;
};

} // namespace tessaron
