/*
 * Cleans the source indices of one child type in a tree, in up to two passes. The first removes
 * children whose stored index is unusable or already taken and collects the rest in a set. The
 * second, for fixed slots only, hands the free indices of that set to children without one.
 * Changes bypass undo.
 */
#include "modulation/SourceIndexSanitizer.h"

#include "foundation/app/TheLog.h"
#include "state/StateIds.h"

#include <set>

namespace tessaron
{

SourceIndexSanitizer::SourceIndexSanitizer (juce::Identifier type_, int max_index_, bool fixed_slots_)
    : type (type_),
      max_index (max_index_),
      fixed_slots (fixed_slots_)
{
}

void SourceIndexSanitizer::sanitize (ModStripState& strip)
{
    sanitize_tree (strip, strip.tree);
}

void SourceIndexSanitizer::sanitize_tree (ModStripState&, juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    std::set<int> taken;

    // The position advances only when a child stays, because a removal moves the next child into
    // the same place.
    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild (i);

        if (! child.hasType (type) || ! child.hasProperty (ids::MOD_SRC_INDEX))
        {
            ++i;
            continue;
        }

        // Trees read from text carry the index as a string of digits.
        const auto& stored = child.getProperty (ids::MOD_SRC_INDEX);
        // The check for empty text is needed because containsOnly accepts an empty string. A sign
        // is no digit, so "-1" is refused here.
        const auto text = stored.toString().trim();
        const bool numeric = stored.isInt() || stored.isInt64() || stored.isDouble()
                          || (stored.isString() && text.isNotEmpty() && text.containsOnly ("0123456789"));
        const int index = numeric ? (stored.isString() ? text.getIntValue() : (int) stored) : 0;

        if (! numeric || index < 1 || index > max_index)
        {
            log_static_error ("Removed modulation source " + type.toString() + " with invalid index " + stored.toString());
            tree.removeChild (i, nullptr);
            continue;
        }

        // The first child in tree order keeps the index.
        if (! taken.insert (index).second)
        {
            log_static_error ("Removed modulation source " + type.toString() + " with duplicate index " + juce::String (index));
            tree.removeChild (i, nullptr);
            continue;
        }

        ++i;
    }

    if (! fixed_slots)
        return;

    // Numbered after every stored index is known, so that a stored one keeps its slot.
    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild (i);

        if (! child.hasType (type) || child.hasProperty (ids::MOD_SRC_INDEX))
        {
            ++i;
            continue;
        }

        // With 1, 2 and 4 taken this gives 3; with 1 to 4 taken it gives 5, which is refused when
        // max_index is 4.
        int free = 1;
        while (taken.count (free) != 0)
            ++free;

        if (free > max_index)
        {
            log_static_error ("Removed modulation source " + type.toString() + " without index: every slot is taken");
            tree.removeChild (i, nullptr);
            continue;
        }

        taken.insert (free);
        child.setProperty (ids::MOD_SRC_INDEX, free, nullptr);
        ++i;
    }
}

} // namespace tessaron
