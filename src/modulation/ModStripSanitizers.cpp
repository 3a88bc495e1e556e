#include "modulation/ModStripSanitizers.h"

#include "modulation/ModSrcRegistry.h"
#include "state/StateIds.h"

#include <set>

namespace tessaron
{

namespace
{
const ModSrcRegistry* registry_of (ModStripState& strip)
{
    return strip.hub != nullptr ? strip.hub->mod_src_registry : nullptr;
}

void on_live_tree (ModStripState& strip, const std::function<void (juce::ValueTree)>& repair)
{
    const LockWithCounter::Scoped hold (*strip.lock);
    repair (strip.tree);
}

// Appends a default source of the type for every index of 1..count that no child of that
// type carries; the index is written into the new tree when set_index is true.
void add_missing_indexes (ModStripState& strip, juce::ValueTree tree, const juce::Identifier& type, int count, bool set_index)
{
    const auto* registry = registry_of (strip);
    if (registry == nullptr || ! tree.isValid())
        return;

    std::set<int> present;
    for (const auto& child : tree)
        if (child.hasType (type) && child.hasProperty (ids::MOD_SRC_INDEX))
            present.insert ((int) child.getProperty (ids::MOD_SRC_INDEX));

    for (int index = 1; index <= count; ++index)
    {
        if (present.count (index) != 0)
            continue;

        auto source = registry->create_default_tree (type.toString());
        if (! source.isValid())
            return;

        source.setProperty (ids::object_id, type.toString() + "_" + juce::String (index), nullptr);
        if (set_index)
            source.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        tree.appendChild (source, nullptr);
    }
}
} // namespace

void ModSrcExpSanitizer::sanitize (ModStripState& strip)
{
    on_live_tree (strip, [this, &strip] (juce::ValueTree t) { sanitize_tree (strip, t); });
}

void ModSrcExpSanitizer::sanitize_tree (ModStripState& strip, juce::ValueTree tree)
{
    // The index is written as for the other families: without it the next load would find no
    // index among the expression sources and add three more.
    add_missing_indexes (strip, tree, ids::EXP, 3, true);
}

void ModSrcMacroSanitizer::sanitize (ModStripState& strip)
{
    on_live_tree (strip, [this, &strip] (juce::ValueTree t) { sanitize_tree (strip, t); });
}

void ModSrcMacroSanitizer::sanitize_tree (ModStripState& strip, juce::ValueTree tree)
{
    add_missing_indexes (strip, tree, ids::MAC, 3, true);
}

ModSrcUniSanitizer::ModSrcUniSanitizer (std::function<void (juce::ValueTree)> complete_)
    : complete (std::move (complete_))
{
}

void ModSrcUniSanitizer::sanitize (ModStripState& strip)
{
    on_live_tree (strip, [this, &strip] (juce::ValueTree t) { sanitize_tree (strip, t); });
}

void ModSrcUniSanitizer::sanitize_tree (ModStripState& strip, juce::ValueTree tree)
{
    add_missing_indexes (strip, tree, ids::UNI, 5, true);

    if (! complete || ! tree.isValid())
        return;

    for (auto child : tree)
    {
        const int index = child.hasType (ids::UNI) ? (int) child.getProperty (ids::MOD_SRC_INDEX, 0) : 0;
        if (index >= 1 && index <= 5)
            complete (child);
    }
}

} // namespace tessaron
