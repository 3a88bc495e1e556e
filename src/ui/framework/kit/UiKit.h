#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/app/TheLog.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

/** The components of one layout by id. Its owner registers the components it made itself, then
    has the editor's layout reader build it; the build adds every container and widget the layout
    text makes. The kit owns what the build made and what code registered as owned. */
struct UiKit : public virtual Receiver
{
    explicit UiKit (const juce::String& kit_id);
    ~UiKit() override;

    UiKit (const UiKit&) = delete;
    UiKit& operator= (const UiKit&) = delete;

    /** Registration by code: the id is remembered as a code id, so a layout line that makes a
        widget under it configures and places this component instead. */
    void add_component (const juce::String& component_id, juce::Component* component, bool take_ownership);

    /** The first registration of an id stays in the map; every registration names its component
        after the id and gives the first one's Layoutable the id. */
    void register_component (const juce::String& component_id, juce::Component* component, bool take_ownership);

    /** Registration by a build: the kit owns the component until the next build. Under a code id
        the component is destroyed and the code's component stays. */
    void add_dynamic (const juce::String& component_id, juce::Component* component);

    /** Drops everything the last build made: out of the map, children detached, released. */
    void clear_built();

    juce::Component* find_component (const juce::String& component_id) const;
    juce::Component* get_component (const juce::String& component_id) const;

    /** Null with the error line "uikit <id> failed" when the id is not registered. */
    juce::Component* get_component_or_fail (const juce::String& component_id) const;

    /** Null with the same line when the id is missing or its component is no Layoutable. */
    Layoutable* get_layoutable_or_fail (const juce::String& component_id) const;

    /** The component under the id as that class; null with the same line when the id is missing
        or the component is of another class. */
    template <typename T>
    T* get_or_fail (const juce::String& component_id) const
    {
        auto* found = dynamic_cast<T*> (find_component (component_id));

        if (found == nullptr)
            report_failed_lookup (component_id);

        return found;
    }

    /** The first component of that slider class (in the map's order) whose bound parameter is the
        given one; null when none. The class answers the parameter it is bound to through
        `get_synced_param`. */
    template <typename Slider>
    Slider* find_labeled_slider (const std::shared_ptr<PluginParam>& param) const
    {
        if (param == nullptr)
            return nullptr;

        for (ComponentMap::Iterator it (components); it.next();)
            if (auto* slider = dynamic_cast<Slider*> (it.getValue()))
                if (slider->get_synced_param() == param)
                    return slider;

        return nullptr;
    }

    /** Binds every widget with a sync id to its parameter, then emits _on_bound. A "$" in a sync
        id stands for the tree's MOD_SRC_INDEX: two digits first, without a leading zero when no
        parameter has the two-digit id. */
    void bind_syncables (const juce::ValueTree& tree, ParamRegistry* registry);
    void bind_syncables (const juce::ValueTree& tree, const std::shared_ptr<ParamRegistry>& registry);

    static void report_failed_lookup (const juce::String& component_id);

    using ComponentMap = juce::HashMap<juce::String, juce::Component*>;

    ComponentMap components { 101 };
    std::vector<std::shared_ptr<juce::Component>> owned;
    std::vector<std::shared_ptr<juce::Component>> built;
    juce::StringArray code_ids;
    float aspect_ratio = 1.0f;
    juce::String id;
    Signal<> _on_dtor { "UiKit_on_dtor" };
    Signal<> _on_build_begin;
    Signal<> _on_build_end;
    Signal<> _on_bound;
};

/** Gives the tooltip to every horizontal and vertical layout of the tree (the root too when
    include_self); other components only pass it on to their children. */
void set_tooltip_recursive (const juce::String& tooltip, bool include_self, juce::Component* component);

/** Every named string parameter holding old_value gets new_value, in the component and, when
    recursive, in its children depth first. A component that is no Layoutable is left alone
    together with its children. */
void set_string_param_recursive (const juce::String& old_value, const juce::String& new_value, bool recursive,
                                 juce::Component* component);

} // namespace tessaron
