/*
 * Keeps one selected item for a set of components by sharing a single property between the group
 * and its members. A press inside a member sets that property, and each member's change handler
 * compares the value with itself to update its flag. Both destructors emit a signal, so the
 * group's mouse listener is removed whichever side goes first.
 */
#include "ui/framework/layout/SelectionGroup.h"

#include "foundation/app/TheLog.h"

namespace tessaron
{

Selectable::~Selectable()
{
    if (_the_selected.get() == this)
        _the_selected.set (nullptr);

    _on_dtor.emit();
    Receiver::disconnect();
}

SelectionGroup::SelectionGroup (juce::String group_name)
    : name (std::move (group_name))
{
}

SelectionGroup::~SelectionGroup()
{
    _on_dtor.emit();
    Receiver::disconnect();
}

void SelectionGroup::add (juce::Component* component)
{
    auto* member = dynamic_cast<Selectable*> (component);

    if (member == nullptr)
    {
        log_error_once ("SelectionGroup '" + name + "': ignored a component that is not selectable");
        return;
    }

    // Passing true also delivers presses on nested children, which would otherwise not reach the
    // group.
    component->addMouseListener (this, true);

    juce::Component::SafePointer<juce::Component> safe (component);

    member->_on_dtor.connect (this, [this, safe] {
        if (auto* c = safe.getComponent())
            c->removeMouseListener (this);
    });

    _on_dtor.connect (member, [this, safe] {
        if (auto* c = safe.getComponent())
            c->removeMouseListener (this);
    });

    member->_the_selected.share (_the_selected);

    member->_the_selected._on_change.connect (member, [member] (Selectable* value) {
        const bool now = value == member;

        // Each member hears every change; this lets through only the ones gaining or losing the
        // selection.
        if (now == member->selected)
            return;

        member->selected = now;
        member->on_selection_changed (now);
    });
}

void SelectionGroup::mouseDown (const juce::MouseEvent& event)
{
    Selectable* value = nullptr;

    for (auto* c = event.eventComponent; c != nullptr && value == nullptr; c = c->getParentComponent())
        value = dynamic_cast<Selectable*> (c);

    _the_selected.set (value);
}

} // namespace tessaron
