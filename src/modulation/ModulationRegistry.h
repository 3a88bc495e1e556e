#pragma once

#include "foundation/signals/Signal.h"
#include "params/IModSys.h"
#include "params/ModValueOffsets.h"
#include "params/ValueTreeParameter.h"
#include "state/LockWithCounter.h"
#include "state/TheState.h"
#include "state/VoskUndoManager.h"

#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

/** One modulation: a source, a destination parameter and the depth stored in its "MOD" node. */
struct Modulation
{
    juce::String mod_src_uuid;
    juce::String mod_dest_uuid;
    std::shared_ptr<ModulationDepthParam> depth;
};

/** Slot of a (source, destination) pair: both hashes mixed with the golden-ratio constant. */
struct ModulationPairHash
{
    static int generateHash (const std::pair<juce::String, juce::String>& key, int upper_limit) noexcept;
};

/** The modulations of an instance, owned as the "MODS" subtree of the state (one "MOD" child per
    modulation) so that every change is undoable and stored with presets. The map mirrors the
    children and announces each modulation added or removed. Message thread only. */
class ModulationRegistry : public TheState::Part
{
public:
    struct Destination
    {
        juce::String mod_src_uuid;
        juce::String mod_dest_uuid;
        juce::String short_name;
        juce::String name;
    };

    static constexpr const char* invalid_id = "INVALID";

    ModulationRegistry (std::shared_ptr<LockWithCounter> lock, VoskUndoManager* undo_manager, std::shared_ptr<IModSys> hub);
    ~ModulationRegistry() override;

    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    juce::ValueTree get_tree() override { return tree; }
    /** Drops modulations of unknown parameters and all but the last of duplicated pairs. */
    bool sanitize (juce::ValueTree& incoming) override;

    /** One undoable step; for a pair that exists already, its depth is set instead. */
    void add_modulation (const juce::String& src, const juce::String& dst, float depth);
    void remove_modulation (const juce::String& src, const juce::String& dst);
    /** Join whatever undoable step the caller has open. */
    void remove_all_modulations_from (const juce::String& src);
    void remove_all_modulations_to (const juce::String& dst);
    /** Every modulation, without undo: the teardown of an instance. */
    void remove_all_modulations();

    bool has_modulation (const juce::String& src, const juce::String& dst) const;
    bool has_modulations_from (const juce::String& src) const;
    std::shared_ptr<ModulationDepthParam> get_depth_param (const juce::String& src, const juce::String& dst) const;
    juce::StringArray get_sources_of (const juce::String& dst) const;
    std::vector<Destination> get_destinations_of (const juce::String& src) const;
    std::shared_ptr<ModValueOffsetComputer> create_mod_value_offset_computer (const juce::String& dst) const;

    Signal<juce::String, juce::String> _on_modulation_added { "ModulationRegistry::_on_modulation_added" };
    Signal<juce::String, juce::String> _on_modulation_removed { "ModulationRegistry::_on_modulation_removed" };
    juce::ValueTree tree;
    juce::HashMap<std::pair<juce::String, juce::String>, std::shared_ptr<Modulation>, ModulationPairHash> modulations;
    VoskUndoManager* undo_manager;
    std::shared_ptr<IModSys> hub;
    std::shared_ptr<LockWithCounter> lock;

private:
    std::shared_ptr<Modulation> make_modulation (juce::ValueTree child) const;
    juce::ValueTree find_child (const juce::String& src, const juce::String& dst) const;
    void remove_children_where (const juce::Identifier& property, const juce::String& id);
};

} // namespace tessaron
