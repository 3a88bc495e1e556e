/*
 * Keeps the connections between modulation sources and parameters twice: as children of a tree,
 * which is the record, and as a map by source and destination, which answers the queries. The add
 * and remove calls edit only the tree, under the lock; on_child_added and on_child_removed then
 * bring the map into line and emit the signals. An edit that is undone or redone reaches the map
 * by the same path. The offset computers for the parameters are built from the map and the source
 * provider.
 */
#include "modulation/ModulationRegistry.h"

#include "foundation/app/TheLog.h"
#include "modulation/ModSrcProvider.h"
#include "params/ParamRegistry.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <cmath>
#include <set>

namespace tessaron
{

namespace
{
// A missing property reads as invalid_id, so a damaged child still yields a complete pair for
// comparing and for the map.
juce::String read_id (const juce::ValueTree& child, const juce::Identifier& property)
{
    return child.hasProperty (property) ? child.getProperty (property).toString() : juce::String (ModulationRegistry::invalid_id);
}

juce::String src_of (const juce::ValueTree& child)
{
    return read_id (child, ids::mod_src_uuid);
}
juce::String dst_of (const juce::ValueTree& child)
{
    return read_id (child, ids::mod_dest_uuid);
}
} // namespace

// Gives a slot from 0 to upper_limit - 1, as the hash map requires; upper_limit must be above
// zero. Unsigned arithmetic makes overflow wrap in a defined way and keeps a negative hashCode
// from giving a negative slot. The two ids are mixed differently, so their order counts: with a
// limit of 101, reduced hashes 1 and 2 give slot 41, while 2 and 1 give slot 4.
int ModulationPairHash::generateHash (const std::pair<juce::String, juce::String>& key, int upper_limit) noexcept
{
    const auto limit = (juce::uint32) upper_limit;
    const juce::uint32 golden = 2654435769u;
    const juce::uint32 a = ((juce::uint32) key.first.hashCode()) % limit;
    const juce::uint32 b = ((juce::uint32) key.second.hashCode()) % limit;
    const juce::uint32 h = a + golden;
    return (int) ((h ^ (b + golden + (h << 6) + (h >> 2))) % limit);
}

ModulationRegistry::ModulationRegistry (std::shared_ptr<LockWithCounter> lock_, VoskUndoManager* undo_manager_,
                                        std::shared_ptr<IModSys> hub_)
    : TheState::Part ({}),
      tree (make_object_tree (ids::MODS)),
      undo_manager (undo_manager_),
      hub (std::move (hub_)),
      lock (std::move (lock_))
{
    if (hub != nullptr)
        hub->modulation_registry = this;
}

ModulationRegistry::~ModulationRegistry()
{
    if (hub != nullptr && hub->modulation_registry == this)
        hub->modulation_registry = nullptr;
}

std::shared_ptr<Modulation> ModulationRegistry::make_modulation (juce::ValueTree child) const
{
    // A depth that is not a number would poison every offset it is summed into.
    if (child.hasProperty (ids::value) && ! std::isfinite ((double) child.getProperty (ids::value)))
        child.setProperty (ids::value, 0.0, nullptr);

    // The depth parameter is given the child itself, so a map entry belongs to one particular
    // child and not merely to its pair of ids.
    return std::make_shared<Modulation> (
        Modulation { src_of (child), dst_of (child), std::make_shared<ModulationDepthParam> (child, undo_manager, "mod_depth") });
}

// Walks the tree instead of asking the map, because the callers need the child to edit, remove or
// rebuild from. An invalid tree means that the pair has no child.
juce::ValueTree ModulationRegistry::find_child (const juce::String& src, const juce::String& dst) const
{
    for (const auto& child : tree)
        if (src_of (child) == src && dst_of (child) == dst)
            return child;

    return {};
}

void ModulationRegistry::on_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != tree)
        return;

    auto modulation = make_modulation (child);
    // Copied out because the modulation is moved into the map on the next line, and the signal
    // still needs both ids.
    const auto src = modulation->mod_src_uuid, dst = modulation->mod_dest_uuid;
    // An entry for the same pair is replaced, so of duplicates the one added last acts. The map is
    // updated before the signal, so that receivers already find the new modulation.
    modulations.set ({ src, dst }, std::move (modulation));
    _on_modulation_added.emit (src, dst);
}

void ModulationRegistry::on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != tree)
        return;

    const auto src = src_of (child), dst = dst_of (child);

    // A stored duplicate of the pair keeps acting when one of the two goes.
    if (auto remaining = find_child (src, dst); remaining.isValid())
    {
        // The removed child is no longer in the tree, so the one found is another with the same
        // pair. The entry must be rebuilt, since the old depth parameter belongs to the removed
        // child; the added signal tells receivers about the replacement.
        modulations.set ({ src, dst }, make_modulation (remaining));
        _on_modulation_added.emit (src, dst);
        return;
    }

    modulations.remove ({ src, dst });
    _on_modulation_removed.emit (src, dst);
}

bool ModulationRegistry::sanitize (juce::ValueTree& incoming)
{
    if (! incoming.hasType (ids::MODS))
        return false;

    // Without a parameter registry no destination can be confirmed, so every child is dropped and
    // the tree is accepted empty.
    auto* params = hub != nullptr ? hub->param_registry : nullptr;
    std::vector<juce::ValueTree> doomed;
    std::set<std::pair<juce::String, juce::String>> seen;

    // From the end, so that of duplicated pairs the last one stays, as the map keeps it.
    for (int i = incoming.getNumChildren(); --i >= 0;)
    {
        const auto child = incoming.getChild (i);
        const auto dst = dst_of (child);

        // If children 0 and 2 hold the same pair, child 2 is met first and stays, and child 0
        // fails the insert and goes. Sources are not checked here;
        // create_mod_value_offset_computer leaves out those it cannot find.
        if (params == nullptr || ! params->has_param (dst) || ! seen.insert ({ src_of (child), dst }).second)
            doomed.push_back (child);
    }

    for (auto& child : doomed)
        incoming.removeChild (child, nullptr);

    return true;
}

void ModulationRegistry::add_modulation (const juce::String& src, const juce::String& dst, float depth)
{
    auto* provider = hub != nullptr ? hub->mod_src_provider : nullptr;

    // Only the source is checked; an unknown one is logged and nothing changes.
    if (provider == nullptr || ! provider->has_mod_src (src))
    {
        log_static_error ("ModulationRegistry wants to create modulation for non-existing ModSrc=" + src);
        return;
    }

    const auto name = "Add modulation : " + src + " => " + dst;

    // An existing pair gets the new depth in place, so no duplicate child arises and neither child
    // callback runs for it.
    if (auto existing = find_child (src, dst); existing.isValid())
    {
        undo_manager->begin_transaction (name);
        {
            const LockWithCounter::Scoped scoped (lock);
            existing.setProperty (ids::value, (double) depth, undo_manager);
        }
        undo_manager->end_transaction();
        return;
    }

    auto child = make_object_tree (ids::MOD);
    // The child is filled in before it is appended, because on_child_added reads its ids at once.
    // These writes bypass undo; only the append is recorded, so a single undo removes the whole
    // connection.
    child.setProperty (ids::mod_src_uuid, src, nullptr);
    child.setProperty (ids::mod_dest_uuid, dst, nullptr);
    child.setProperty (ids::type_id, "mod_depth", nullptr);
    child.setProperty (ids::value, (double) depth, nullptr);

    undo_manager->begin_transaction (name);
    {
        const LockWithCounter::Scoped scoped (lock);
        tree.appendChild (child, undo_manager);
    }
    undo_manager->end_transaction();
}

void ModulationRegistry::remove_modulation (const juce::String& src, const juce::String& dst)
{
    // Children without a destination also read as invalid_id, so without this test the call could
    // match and remove one of them.
    if (dst == invalid_id)
        return;

    undo_manager->begin_transaction ("Remove Modulation for " + dst);
    {
        const LockWithCounter::Scoped scoped (lock);

        if (auto child = find_child (src, dst); child.isValid())
            tree.removeChild (child, undo_manager);
    }
    undo_manager->end_transaction();
}

void ModulationRegistry::remove_children_where (const juce::Identifier& property, const juce::String& id)
{
    // The matches are gathered first, since removal during the walk would shift the children. The
    // handles keep the trees alive until the loop below is done.
    std::vector<juce::ValueTree> doomed;

    for (const auto& child : tree)
        if (read_id (child, property) == id)
            doomed.push_back (child);

    const LockWithCounter::Scoped scoped (lock);

    // The removals can be undone, but no transaction is begun here: grouping them is left to the
    // caller.
    for (auto& child : doomed)
        tree.removeChild (child, undo_manager);
}

void ModulationRegistry::remove_all_modulations_from (const juce::String& src)
{
    remove_children_where (ids::mod_src_uuid, src);
}

// Unlike the other removals, this one passes no undo manager, so it cannot be undone.
void ModulationRegistry::remove_all_modulations()
{
    std::vector<juce::ValueTree> doomed;
    for (const auto& child : tree)
        doomed.push_back (child);

    const LockWithCounter::Scoped scoped (lock);

    for (auto& child : doomed)
        if (const int index = tree.indexOf (child); index >= 0)
            tree.removeChild (index, nullptr);
}

void ModulationRegistry::remove_all_modulations_to (const juce::String& dst)
{
    remove_children_where (ids::mod_dest_uuid, dst);
}

bool ModulationRegistry::has_modulation (const juce::String& src, const juce::String& dst) const
{
    return modulations.contains ({ src, dst });
}

bool ModulationRegistry::has_modulations_from (const juce::String& src) const
{
    // The map is keyed by the full pair, so a search by one side has to visit the entries one by
    // one.
    for (decltype (modulations)::Iterator it (modulations); it.next();)
        if (it.getValue()->mod_src_uuid == src)
            return true;

    return false;
}

std::shared_ptr<ModulationDepthParam> ModulationRegistry::get_depth_param (const juce::String& src, const juce::String& dst) const
{
    // For an absent pair the map returns a default value, here a null pointer, and the caller gets
    // null in turn.
    const auto modulation = modulations[{ src, dst }];
    return modulation != nullptr ? modulation->depth : nullptr;
}

juce::StringArray ModulationRegistry::get_sources_of (const juce::String& dst) const
{
    juce::StringArray sources;

    // The order follows the map's slots, not the order of the children in the tree.
    for (decltype (modulations)::Iterator it (modulations); it.next();)
        if (it.getValue()->mod_dest_uuid == dst)
            sources.add (it.getValue()->mod_src_uuid);

    return sources;
}

std::vector<ModulationRegistry::Destination> ModulationRegistry::get_destinations_of (const juce::String& src) const
{
    std::vector<Destination> destinations;
    auto* params = hub != nullptr ? hub->param_registry : nullptr;

    for (decltype (modulations)::Iterator it (modulations); it.next();)
    {
        const auto& m = *it.getValue();

        if (m.mod_src_uuid != src)
            continue;

        // A destination without a parameter is reported by its id.
        Destination d { m.mod_src_uuid, m.mod_dest_uuid, m.mod_dest_uuid, m.mod_dest_uuid };

        if (const auto param = params != nullptr ? params->get_param (m.mod_dest_uuid) : nullptr)
        {
            d.short_name = param->def.short_name;
            d.name = param->def.name;
        }

        destinations.push_back (std::move (d));
    }

    return destinations;
}

// Builds a snapshot: connections added or removed later are not in it, so a new computer is needed
// after such a change. A destination without modulations gets a computer with empty lists, not
// null.
std::shared_ptr<ModValueOffsetComputer> ModulationRegistry::create_mod_value_offset_computer (const juce::String& dst) const
{
    std::vector<std::shared_ptr<ModValueSource>> sources;
    std::vector<std::shared_ptr<ModulationDepthParam>> depths;
    auto* provider = hub != nullptr ? hub->mod_src_provider : nullptr;

    for (decltype (modulations)::Iterator it (modulations); it.next();)
    {
        const auto& m = *it.getValue();

        if (m.mod_dest_uuid != dst)
            continue;

        if (auto source = provider != nullptr ? provider->get_mod_src (m.mod_src_uuid) : nullptr)
        {
            // The two lists run in parallel, the depth at a position belonging to the source at
            // the same position. Both are extended together or not at all, so a missing source
            // cannot shift the pairs after it.
            sources.push_back (std::move (source));
            depths.push_back (m.depth);
        }
        else
        {
            log_static_error ("ModulationRegistry::create_mod_value_offset_computer - non existing src:" + m.mod_src_uuid);
        }
    }

    return std::make_shared<ModValueOffsetComputer> (std::move (sources), std::move (depths));
}

} // namespace tessaron
