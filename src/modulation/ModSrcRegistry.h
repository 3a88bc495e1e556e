#pragma once

#include "modulation/sources/IModSrc.h"
#include "params/IModSys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>

namespace tessaron
{

/** The kinds of source that may stand in the modulation strip, keyed by the type of their state
    tree: for each a default tree and a factory that builds the source for such a tree.
    Message thread only; filled once while the model connects its state parts. */
class ModSrcRegistry
{
public:
    using Factory = std::function<IModSrc*(juce::ValueTree tree, juce::String uuid, ISynth* synth)>;

    struct Kind
    {
        juce::ValueTree default_tree;
        juce::String name;
        Factory factory;
    };

    explicit ModSrcRegistry (std::shared_ptr<IModSys> hub);
    ~ModSrcRegistry();

    ModSrcRegistry (const ModSrcRegistry&) = delete;
    ModSrcRegistry& operator= (const ModSrcRegistry&) = delete;

    /** Stores the kind under the default tree's type, replacing a kind of the same type. */
    void register_kind (juce::ValueTree default_tree, const juce::String& name, Factory factory);

    // The four kinds of the instrument. The universal kind's tree comes from its source's code.
    void register_main_adsr_kind (Factory factory);
    void register_expression_kind (Factory factory);
    void register_macro_kind (Factory factory);
    void register_universal_kind (juce::ValueTree default_tree, Factory factory);

    bool has_kind (const juce::String& type) const;
    Kind get_kind (const juce::String& type) const;

    /** A deep copy of the kind's default tree with fresh object ids; invalid for an unknown type. */
    juce::ValueTree create_default_tree (const juce::String& type) const;

    /** The source for a child of the modulation strip, bound to the live tree; empty for a tree
        of an unknown type. */
    std::shared_ptr<IModSrc> create_mod_src (juce::ValueTree tree, ISynth* synth) const;

    /** Makes the tree's DYN_PARAM children match its kind's default tree; false for an unknown type. */
    bool conform_tree (juce::ValueTree tree) const;

    void clear_kinds();

    static juce::ValueTree make_default_main_adsr_tree();
    static juce::ValueTree make_default_expression_tree();
    static juce::ValueTree make_default_macro_tree();

    std::shared_ptr<IModSys> hub;

private:
    std::map<juce::String, Kind> kinds;
};

} // namespace tessaron
