#pragma once

#include "foundation/signals/Signal.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** Turns the callbacks of a value-tree listener on one tree into signals, so that any Receiver
    can follow changes of a state tree and lose the subscription automatically when it dies.
    Keeps the watched tree alive. */
struct ValueTreeSignals : juce::ValueTree::Listener
{
    explicit ValueTreeSignals (juce::ValueTree watched);
    ~ValueTreeSignals() override;

    ValueTreeSignals (const ValueTreeSignals&) = delete;
    ValueTreeSignals& operator= (const ValueTreeSignals&) = delete;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index) override;
    void valueTreeParentChanged (juce::ValueTree& changed) override;
    void valueTreeRedirected (juce::ValueTree& changed) override;

    juce::ValueTree tree;

    /** Any property anywhere in the watched subtree. */
    Signal<juce::ValueTree&, const juce::Identifier&> _on_property_changed;
    /** Only properties of trees of the watched tree's type; emitted after the untyped one. */
    Signal<juce::ValueTree&, const juce::Identifier&> _on_type_property_changed;
    Signal<juce::ValueTree&, juce::ValueTree&> _on_child_added;
    Signal<juce::ValueTree&, juce::ValueTree&, int> _on_child_removed;
    Signal<juce::ValueTree&, int, int> _on_child_order_changed;
    Signal<juce::ValueTree&> _on_parent_changed;
    Signal<juce::ValueTree&> _on_redirected;
};

} // namespace tessaron
