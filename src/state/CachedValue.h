#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace tessaron
{

/** The float "value" of one parameter tree, cached so that any thread can read it without
    touching the tree. Writes go to the tree with or without undo; changes made by anyone else
    (undo, a preset load) refresh the cache through the tree's listener call. */
struct CachedValue : private juce::ValueTree::Listener
{
    CachedValue (juce::ValueTree tree, juce::UndoManager* undo_manager);
    ~CachedValue() override;

    CachedValue (const CachedValue&) = delete;
    CachedValue& operator= (const CachedValue&) = delete;

    /** The tree's "value" as a float; 0 when the tree is invalid or has no such property. */
    float read() const;

    /** The cached value; safe on any thread. */
    float get() const noexcept { return value.load(); }

    /** Undoable write; an equal value changes nothing. */
    void set (float x);

    /** Write without undo; an equal value changes nothing and tells no listener. */
    void set_without_undo (float x);

    juce::ValueTree tree;
    juce::Identifier property;
    juce::UndoManager* undo_manager = nullptr;
    std::atomic<float> value { 0.0f };

private:
    void write (float x, juce::UndoManager* um);
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& changed_property) override;
};

} // namespace tessaron
