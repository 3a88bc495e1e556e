/*
 * Forwards the listener callbacks of one watched ValueTree to signals, synchronously and with the
 * arguments unchanged. The listener stays registered on the tree member from construction to
 * destruction, and hears changes in the subtree as well as in the tree itself.
 */
#include "foundation/signals/ValueTreeSignals.h"

namespace tessaron
{

ValueTreeSignals::ValueTreeSignals (juce::ValueTree watched)
    : tree (std::move (watched))
{
    tree.addListener (this);
}

ValueTreeSignals::~ValueTreeSignals()
{
    tree.removeListener (this);
}

void ValueTreeSignals::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A handler of the untyped signal must not destroy this object: the typed one follows.
    _on_property_changed.emit (changed, property);

    // Compares types, not identity: a change in a descendant of the same type as the watched tree
    // is emitted here too, while one in a child of another type reaches only the untyped signal.
    if (changed.getType() == tree.getType())
        _on_type_property_changed.emit (changed, property);
}

void ValueTreeSignals::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    _on_child_added.emit (parent, child);
}

void ValueTreeSignals::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int former_index)
{
    _on_child_removed.emit (parent, child, former_index);
}

void ValueTreeSignals::valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index)
{
    _on_child_order_changed.emit (parent, old_index, new_index);
}

void ValueTreeSignals::valueTreeParentChanged (juce::ValueTree& changed)
{
    _on_parent_changed.emit (changed);
}

void ValueTreeSignals::valueTreeRedirected (juce::ValueTree& changed)
{
    _on_redirected.emit (changed);
}

} // namespace tessaron
