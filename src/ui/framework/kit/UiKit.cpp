/*
 * Keeps a map from id to plain component pointer, while two separate lists of shared pointers
 * decide lifetime: one for what code handed over, one for what a build made. The map owns nothing,
 * so an entry has to leave it before its component is destroyed. Once the components are
 * registered, the binding step walks the same map and connects widgets to parameters. The two free
 * functions at the end don't use the kit and walk a component tree instead.
 */
#include "ui/framework/kit/UiKit.h"

#include "foundation/text/NameLookups.h"
#include "params/ParamRegistry.h"
#include "state/StateIds.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/Syncable.h"

namespace tessaron
{

UiKit::UiKit (const juce::String& kit_id)
    : id (kit_id)
{
}

UiKit::~UiKit()
{
    // The reader forgets the kit before anything of it goes; then no signal reaches it any more.
    _on_dtor.emit();
    Receiver::disconnect();
}

void UiKit::add_component (const juce::String& component_id, juce::Component* component, bool take_ownership)
{
    code_ids.add (component_id);
    register_component (component_id, component, take_ownership);
}

void UiKit::register_component (const juce::String& component_id, juce::Component* component, bool take_ownership)
{
    // The test is on the key, not the pointer, so an id registered with a null component counts as
    // taken too.
    if (! components.contains (component_id))
    {
        components.set (component_id, component);

        if (take_ownership && component != nullptr)
            owned.push_back (std::shared_ptr<juce::Component> (component));
    }

    // This goes back through the map, so a component that is no Layoutable is logged as a failed
    // lookup here but stays registered.
    if (auto* layoutable = get_layoutable_or_fail (component_id))
        layoutable->id = component_id;

    if (component != nullptr)
        component->setName (component_id);
}

void UiKit::add_dynamic (const juce::String& component_id, juce::Component* component)
{
    // Holds the component from the start, so that the early return below destroys it.
    std::unique_ptr<juce::Component> made (component);

    if (code_ids.contains (component_id))
        return; // the code's component keeps the id; the new one goes

    // Ownership is declined here because `built` takes it on the next line; a second shared
    // pointer made from the same raw pointer would delete the component twice.
    register_component (component_id, made.get(), false);
    built.push_back (std::shared_ptr<juce::Component> (made.release()));
}

void UiKit::clear_built()
{
    for (auto& component : built)
    {
        // The name serves as the map key, which works because registration set it to the id; it
        // has to be unchanged since then.
        components.remove (component->getName());

        // Counting down keeps the indices still to visit valid, as each removal shifts the
        // children after it.
        for (int i = component->getNumChildComponents(); --i >= 0;)
            component->removeChildComponent (i);

        component.reset();
    }

    built.clear();
}

juce::Component* UiKit::find_component (const juce::String& component_id) const
{
    name_lookups::note();
    // An unknown id yields the map's default value, a null pointer, and adds no entry.
    return components[component_id];
}

juce::Component* UiKit::get_component (const juce::String& component_id) const
{
    return find_component (component_id);
}

juce::Component* UiKit::get_component_or_fail (const juce::String& component_id) const
{
    auto* found = find_component (component_id);

    if (found == nullptr)
        report_failed_lookup (component_id);

    return found;
}

Layoutable* UiKit::get_layoutable_or_fail (const juce::String& component_id) const
{
    return get_or_fail<Layoutable> (component_id);
}

void UiKit::report_failed_lookup (const juce::String& component_id)
{
    log_static_error ("uikit " + component_id + " failed");
}

void UiKit::bind_syncables (const juce::ValueTree& tree, ParamRegistry* registry)
{
    for (ComponentMap::Iterator it (components); it.next();)
    {
        auto* syncable = dynamic_cast<Syncable*> (it.getValue());

        if (syncable == nullptr || syncable->sync_id.isEmpty() || registry == nullptr)
            continue;

        auto param_id = syncable->sync_id;

        if (param_id.contains ("$"))
        {
            // With index 3, "mod$_depth" is tried as "mod03_depth" and then as "mod3_depth". An
            // invalid tree or a missing property counts as index 0.
            const int index = tree.isValid() ? (int) tree.getProperty (ids::MOD_SRC_INDEX, 0) : 0;
            param_id = syncable->sync_id.replace ("$", juce::String (index).paddedLeft ('0', 2));

            // The second attempt starts again from `sync_id`, since `param_id` no longer contains
            // the "$".
            if (registry->find_param (tree, param_id) == nullptr)
                param_id = syncable->sync_id.replace ("$", juce::String (index));
        }

        // An id that matches no parameter leaves the widget unbound, without a log line.
        if (auto param = registry->find_param (tree, param_id))
            syncable->sync (param, registry->get_undo_manager());
    }

    // Emitted even if nothing was bound, a null registry included.
    _on_bound.emit();
}

void UiKit::bind_syncables (const juce::ValueTree& tree, const std::shared_ptr<ParamRegistry>& registry)
{
    bind_syncables (tree, registry.get());
}

void set_tooltip_recursive (const juce::String& tooltip, bool include_self, juce::Component* component)
{
    if (component == nullptr)
        return;

    if (include_self)
    {
        if (auto* h = dynamic_cast<H_Layout*> (component))
            h->set_tooltip (tooltip);
        else if (auto* v = dynamic_cast<V_Layout*> (component))
            v->set_tooltip (tooltip);
    }

    // The flag is true from here down, so include_self can spare only the component the call
    // started with.
    for (auto* child : component->getChildren())
        set_tooltip_recursive (tooltip, true, child);
}

void set_string_param_recursive (const juce::String& old_value, const juce::String& new_value, bool recursive,
                                 juce::Component* component)
{
    auto* layoutable = as_layoutable (component);

    if (layoutable == nullptr)
        return;

    // The map holds pointers to the strings, so the assignment changes the layout's own field.
    // Only an exact, case-sensitive match is replaced.
    for (juce::HashMap<juce::String, juce::String*>::Iterator it (layoutable->string_params); it.next();)
        if (auto* value = it.getValue(); value != nullptr && *value == old_value)
            *value = new_value;

    if (recursive)
        for (auto* child : component->getChildren())
            set_string_param_recursive (old_value, new_value, true, child);
}

} // namespace tessaron
