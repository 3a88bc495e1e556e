#pragma once

#include "foundation/signals/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** A component that can be a selection group's selected item. While it is a member, its
    _the_selected shares the group's, so every member sees one value. */
class Selectable : public virtual Receiver
{
public:
    Selectable() = default;
    ~Selectable() override;

    Selectable (const Selectable&) = delete;
    Selectable& operator= (const Selectable&) = delete;

    /** Called when this item becomes or stops being its group's selected item. */
    virtual void on_selection_changed (bool now_selected) { juce::ignoreUnused (now_selected); }

    SharedProperty<Selectable*> _the_selected { "SelectionGroup::_the_selected", nullptr };
    bool selected = false;
    Signal<> _on_dtor { "Selectable::_on_dtor" };
};

/** Makes its members behave like radio items: a press anywhere inside a member (nested
    components included) makes the nearest Selectable around the pressed component the selected
    item. Made with std::make_shared and held by its owner (the editor keeps one per name). */
class SelectionGroup : public juce::MouseListener, public Receiver
{
public:
    explicit SelectionGroup (juce::String group_name);
    ~SelectionGroup() override;

    SelectionGroup (const SelectionGroup&) = delete;
    SelectionGroup& operator= (const SelectionGroup&) = delete;

    /** Joins a component that is a Selectable; any other component is ignored. */
    void add (juce::Component* component);

    Selectable* get_selected() const { return _the_selected.get(); }

    void mouseDown (const juce::MouseEvent& event) override;

    juce::String name;
    Signal<> _on_dtor { "SelectionGroup::_on_dtor" };
    SharedProperty<Selectable*> _the_selected { "SelectionGroup::_the_selected", nullptr };
};

} // namespace tessaron
