/*
 * Brings a stored state tree up to the current layout before it is used. The tree passes through
 * three steps that edit it in place, without undo: modulation source ids are made fixed, PARAM
 * nodes are matched to the host parameters, and old envelope settings move into those parameters.
 * ValueTree objects are handles on shared data, so writing through a loop variable or an index
 * entry changes the tree itself. Steps that replace ids collect old and new ones in an IdMap
 * first, then rewrite the modulations that refer to them.
 */
#include "state/TheState.h"

#include "state/ModSrcParamId.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <map>

namespace tessaron
{

namespace
{
// Modulation sources whose ids never change, so that modulations find them in any preset.
const juce::StringArray ETERNAL_ID_TYPES { "CFO", "EXP", "MATH", "MAC", "MIDI", "MAIN_ADSR" };

// Envelope settings that older versions kept as DYN_PARAM children of the main envelope,
// and the host parameters that hold them now.
const std::map<juce::String, juce::String> MAIN_ADSR_PARAM_IDS {
    { "A", "z00_main_adsr_A" },
    { "D", "z00_main_adsr_D" },
    { "S", "z00_main_adsr_S" },
    { "R", "z00_main_adsr_R" },
    { "ratio_a", "z00_main_adsr_ratio_a" },
    { "ratio_dr", "z00_main_adsr_ratio_dr" },
    { "adsr_amt", "z00_main_adsr_amt" },
};

/** Old ids and their replacements, looked up ignoring case. */
struct IdMap
{
    // Keeps one entry per old id: recording "ab1" and later "AB1" leaves a single entry holding
    // the second new id.
    void record (const juce::String& old_id, const juce::String& new_id)
    {
        const auto index = old_ids.indexOf (old_id, true);

        if (index >= 0)
        {
            new_ids.set (index, new_id);
            return;
        }

        old_ids.add (old_id);
        new_ids.add (new_id);
    }

    /** The new id, or an empty text when the old one is not known. */
    juce::String lookup (const juce::String& old_id) const
    {
        const auto index = old_ids.indexOf (old_id, true);
        return index >= 0 ? new_ids[index] : juce::String();
    }

    // Parallel arrays: the entry at an index in one belongs to the same index in the other, so
    // both must grow together.
    juce::StringArray old_ids, new_ids;
};

// Builds the id from type and index alone, so the same source gets the same id in any preset: a
// MAC with index 3 becomes "MAC_3", a MAIN_ADSR with index 0 becomes "MAIN_ADSR_0UUID".
juce::String eternal_id_of (const juce::ValueTree& source)
{
    const auto type = source.getType().toString();
    auto id = type + "_" + source.getProperty (ids::MOD_SRC_INDEX).toString();

    if (type == "MAIN_ADSR")
        id << "UUID";

    return id;
}

/** The PARAM children of the root by their id; a later child of the same id wins. */
std::map<juce::String, juce::ValueTree> index_param_nodes (const juce::ValueTree& root)
{
    std::map<juce::String, juce::ValueTree> index;

    for (const auto& child : root)
        if (child.hasType (ids::PARAM))
            index[child.getProperty (ids::id).toString()] = child;

    return index;
}

// The unused source argument keeps the signature equal to adsr_param_id, so that both fit the
// function pointer in EnvelopeRule. An unknown type id gives an empty text.
juce::String main_adsr_param_id (const juce::String& type_id, const juce::ValueTree&)
{
    const auto found = MAIN_ADSR_PARAM_IDS.find (type_id);
    return found != MAIN_ADSR_PARAM_IDS.end() ? found->second : juce::String();
}

juce::String adsr_param_id (const juce::String& type_id, const juce::ValueTree& source)
{
    return make_mod_src_param_id ("z01_ADSR", (int) source.getProperty (ids::MOD_SRC_INDEX), type_id);
}

// Pairs an envelope's node type with the function that turns one of its setting names into a host
// parameter id.
struct EnvelopeRule
{
    juce::Identifier source_type;
    juce::String (*param_id) (const juce::String& type_id, const juce::ValueTree& source);
};

/** The host parameters of the parameter state by id, in id order. */
std::map<juce::String, juce::RangedAudioParameter*> host_parameters (juce::AudioProcessorValueTreeState& parameter_state)
{
    std::map<juce::String, juce::RangedAudioParameter*> result;

    for (auto* p : parameter_state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (parameter_state.getParameter (ranged->paramID) == ranged)
                result[ranged->paramID] = ranged;

    return result;
}
} // namespace

juce::ValueTree TheState::upgrade_state (juce::ValueTree tree)
{
    if (eternal_object_ids)
        tree = enforce_eternal_object_ids (tree);

    // Must be taken before upgrade_param_nodes, which adds a default node for each missing
    // parameter. Afterwards a stored value and a fresh default look alike, and migrate_main_adsr
    // could not tell which parameters may take the old envelope value.
    juce::StringArray stored_param_ids;
    for (const auto& [id, node] : index_param_nodes (tree))
        stored_param_ids.add (id);

    tree = upgrade_param_nodes (tree);
    tree = migrate_main_adsr (tree, stored_param_ids);
    return tree;
}

// Renames sources in a first pass and redirects the modulations in a second. A tree without PARTS
// is logged and returned unchanged.
juce::ValueTree TheState::enforce_eternal_object_ids (juce::ValueTree tree)
{
    auto incoming_parts = tree.getChildWithName (ids::PARTS);

    if (! incoming_parts.isValid())
    {
        log_error ("cant enforce eternal object ids as value tree is no valid state");
        return tree;
    }

    IdMap id_map;

    for (const auto& live_part : parts)
    {
        const auto type = live_part.getType();
        auto incoming = incoming_parts.getChildWithName (type);

        if (! incoming.isValid())
            continue;

        auto* part = part_map.find (type.toString());

        if (part == nullptr || ! part->sanitize (incoming))
            continue;

        // Sanitizing comes before this test, so it reaches every incoming part with a live
        // counterpart, while ids are rewritten in the modulation strip only.
        if (type != ids::mod_strip)
            continue;

        for (auto source : incoming)
        {
            const auto source_type = source.getType().toString();

            if (! ETERNAL_ID_TYPES.contains (source_type))
                continue;

            const auto old_id = get_object_id (source);

            // An id that begins with its type name counts as fixed already, so running this again
            // on an upgraded tree changes nothing here.
            if (old_id.startsWith (source_type))
                continue;

            const auto new_id = eternal_id_of (source);
            source.setProperty (ids::object_id, new_id, nullptr);
            id_map.record (old_id, new_id);
        }
    }

    // A separate pass, because a MODS part may stand before the strip whose ids it uses; by now
    // the map is complete.
    for (const auto& mods : incoming_parts)
    {
        if (! mods.hasType (ids::MODS))
            continue;

        for (auto mod : mods)
        {
            if (! mod.hasType (ids::MOD))
                continue;

            const auto new_id = id_map.lookup (mod.getProperty (ids::mod_src_uuid).toString());

            // An empty result means the source was not renamed, and the modulation keeps its id.
            if (new_id.isNotEmpty())
                mod.setProperty (ids::mod_src_uuid, new_id, nullptr);
        }
    }

    return tree;
}

// Leaves at least one PARAM node for each host parameter and none for other ids. Existing nodes
// keep their values.
juce::ValueTree TheState::upgrade_param_nodes (juce::ValueTree tree)
{
    const auto host_params = host_parameters (parameter_state);
    // Taken before the removal below, yet still right for the additions: only ids without a host
    // parameter are removed, and the additions ask only about ids that have one.
    const auto index = index_param_nodes (tree);

    // Nodes of parameters that no longer exist go, duplicates of such a node included.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        // Walking from the last child down keeps the remaining indices valid, as a removal shifts
        // only children already visited.
        if (child.hasType (ids::PARAM) && host_params.count (child.getProperty (ids::id).toString()) == 0)
            tree.removeChild (i, nullptr);
    }

    for (const auto& [id, parameter] : host_params)
    {
        if (index.count (id) != 0)
            continue;

        // The parameter reports its default in the 0 to 1 range, while the node is given the plain
        // value.
        const auto plain_default = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // Each node goes in at the front, so added nodes end up in reverse id order: with "a" and
        // "b" missing, the tree starts with b, then a.
        tree.addChild (make_param_tree (id, plain_default), 0, nullptr);
    }

    return tree;
}

// Copies old DYN_PARAM values into PARAM nodes where the stored tree had none, then points
// modulations of those settings at the host parameter. It relies on upgrade_param_nodes having
// run, since a setting whose PARAM node is absent is skipped.
juce::ValueTree TheState::migrate_main_adsr (juce::ValueTree tree, const juce::StringArray& param_ids_stored_in_tree)
{
    static const EnvelopeRule rules[] { { ids::MAIN_ADSR, main_adsr_param_id }, { ids::ADSR, adsr_param_id } };

    const auto index = index_param_nodes (tree);
    IdMap id_map;

    // The part trees live under PARTS, in the live state and in every stored form.
    const auto incoming_parts = tree.getChildWithName (ids::PARTS);

    for (const auto& rule : rules)
    {
        // Without PARTS the tree is invalid and has no children, so this loop and the one over the
        // modulations do nothing.
        for (const auto& strip : incoming_parts)
        {
            if (! strip.hasType (ids::mod_strip))
                continue;

            for (auto source : strip)
            {
                if (! source.hasType (rule.source_type))
                    continue;

                for (const auto& dyn : source)
                {
                    if (! dyn.hasType (ids::DYN_PARAM))
                        continue;

                    const auto object_id = dyn.getProperty (ids::object_id).toString();
                    const auto type_id = dyn.getProperty (ids::type_id).toString();
                    const auto value = (double) dyn.getProperty (ids::value);
                    const auto pid = rule.param_id (type_id, source);

                    const auto found = index.find (pid);

                    if (found == index.end())
                    {
                        log_static ("Ignored DYN PARAM " + pid);
                        continue;
                    }

                    // Current trees still carry these nodes (the envelope kinds' default trees
                    // declare them) beside the parameter that holds the setting now; only a
                    // parameter the stored tree lacked takes the old value.
                    if (! param_ids_stored_in_tree.contains (pid))
                    {
                        auto param = found->second;
                        // The cast through float rounds to single precision: a stored 0.1 becomes
                        // about 0.100000001.
                        param.setProperty (ids::value, (double) (float) value, nullptr);
                    }

                    // Recorded even when the value was not taken, because a modulation may still
                    // name the old node as its destination in a tree that already stores the
                    // parameter.
                    if (object_id.isNotEmpty())
                        id_map.record (object_id, pid);
                }
            }
        }
    }

    for (const auto& mods : incoming_parts)
    {
        if (! mods.hasType (ids::MODS))
            continue;

        for (auto mod : mods)
        {
            if (! mod.hasType (ids::MOD))
                continue;

            const auto old_id = mod.getProperty (ids::mod_dest_uuid).toString();
            const auto pid = id_map.lookup (old_id);

            if (pid.isEmpty())
                continue;

            mod.setProperty (ids::mod_dest_uuid, pid, nullptr);
            log_static ("Switched modulation dest_uid " + old_id + " to " + pid);
        }
    }

    return tree;
}

} // namespace tessaron
