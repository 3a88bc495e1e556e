/*
 * Maps the type of a state tree to a default tree and a factory, and makes modulation sources and
 * new default trees from that map. Registration fills it, and the create and conform calls look
 * the type up; for an unregistered type they return an empty result or false, so callers have to
 * test what they get. The registry is reachable through a raw pointer in the hub, set on
 * construction and withdrawn on destruction.
 */
#include "modulation/ModSrcRegistry.h"

#include "params/DynParam.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

ModSrcRegistry::ModSrcRegistry (std::shared_ptr<IModSys> hub_)
    : hub (std::move (hub_))
{
    if (hub != nullptr)
        hub->mod_src_registry = this;
}

ModSrcRegistry::~ModSrcRegistry()
{
    clear_kinds();

    // Another registry built on the same hub may have replaced the pointer since, so only this
    // object's own entry is withdrawn.
    if (hub != nullptr && hub->mod_src_registry == this)
        hub->mod_src_registry = nullptr;
}

void ModSrcRegistry::register_kind (juce::ValueTree default_tree, const juce::String& name, Factory factory)
{
    // The key has to be read here, because the next statement moves the tree into the kind.
    const auto type = default_tree.isValid() ? default_tree.getType().toString() : juce::String();
    kinds[type] = Kind { std::move (default_tree), name, std::move (factory) };
}

juce::ValueTree ModSrcRegistry::make_default_main_adsr_tree()
{
    auto tree = make_object_tree (ids::MAIN_ADSR);

    for (const auto* id : { "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" })
        add_dyn_param_node (tree, id);

    return tree;
}

juce::ValueTree ModSrcRegistry::make_default_expression_tree()
{
    return make_object_tree (ids::EXP);
}

juce::ValueTree ModSrcRegistry::make_default_macro_tree()
{
    auto tree = make_object_tree (ids::MAC);
    // The identity curve in its stored form.
    juce::Array<juce::var> curve {
        juce::var ("LINEAR_CURVE_ID"), juce::var (2), juce::var (0.0), juce::var (0.0), juce::var (1.0), juce::var (1.0)
    };
    tree.setProperty (ids::LINEAR_CURVE, curve, nullptr);
    return tree;
}

void ModSrcRegistry::register_main_adsr_kind (Factory factory)
{
    register_kind (make_default_main_adsr_tree(), "MAIN_ADSR", std::move (factory));
}

void ModSrcRegistry::register_expression_kind (Factory factory)
{
    register_kind (make_default_expression_tree(), "EXPRESSION", std::move (factory));
}

void ModSrcRegistry::register_macro_kind (Factory factory)
{
    register_kind (make_default_macro_tree(), "MACRO", std::move (factory));
}

void ModSrcRegistry::register_universal_kind (juce::ValueTree default_tree, Factory factory)
{
    register_kind (std::move (default_tree), "UNI", std::move (factory));
}

bool ModSrcRegistry::has_kind (const juce::String& type) const
{
    return kinds.count (type) != 0;
}

ModSrcRegistry::Kind ModSrcRegistry::get_kind (const juce::String& type) const
{
    const auto it = kinds.find (type);
    return it != kinds.end() ? it->second : Kind {};
}

juce::ValueTree ModSrcRegistry::create_default_tree (const juce::String& type) const
{
    const auto it = kinds.find (type);

    if (it == kinds.end() || ! it->second.default_tree.isValid())
        return {};

    // A ValueTree is a handle to shared data: without the copy, a caller's edits would alter the
    // stored default and every tree made from it later.
    return renew_object_ids (it->second.default_tree.createCopy());
}

std::shared_ptr<IModSrc> ModSrcRegistry::create_mod_src (juce::ValueTree tree, ISynth* synth) const
{
    const auto kind = get_kind (tree.getType().toString());

    // get_kind returns an empty Kind for an unknown type, so this one test covers that case and a
    // kind registered without a factory.
    if (! kind.factory)
        return {};

    std::shared_ptr<IModSrc> source (kind.factory (tree, get_object_id (tree), synth));

    // The factory may return null. The hook runs once the shared pointer owns the source, not from
    // within its constructor.
    if (source != nullptr)
        source->on_created();

    return source;
}

bool ModSrcRegistry::conform_tree (juce::ValueTree tree) const
{
    const auto it = kinds.find (tree.getType().toString());

    if (it == kinds.end())
        return false;

    // The tree is passed by value but shares its data with the caller's, so the repair shows there
    // too.
    sync_dyn_param_nodes (tree, it->second.default_tree);
    return true;
}

void ModSrcRegistry::clear_kinds()
{
    kinds.clear();
}

} // namespace tessaron
