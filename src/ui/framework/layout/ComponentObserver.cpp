#include "ui/framework/layout/ComponentObserver.h"

namespace tessaron
{

void ComponentEventGuard::set (SharedProperty<bool>& handle, bool value)
{
    if (stop)
        return;

    // The property lives as long as any handle on it; the raw pointer is used only while the
    // chain runs, and the chain stops as soon as the observed component has gone.
    auto* property = handle.property.get();

    if (property->value == value)
        return;

    property->value = value;
    emit (property->_on_change, value);
    emit (property->_on_change_trigger);
}

ComponentObserver::ComponentObserver (juce::Component* observed)
    : component (observed)
{
    if (component == nullptr)
        return;

    component->removeComponentListener (this);
    component->addComponentListener (this);
    component->addMouseListener (this, true);
}

ComponentObserver::~ComponentObserver()
{
    if (component == nullptr)
        return;

    component->removeComponentListener (this);
    component->removeMouseListener (this);
}

void ComponentObserver::mouseDown (const juce::MouseEvent& event)
{
    if (component == nullptr)
        return;

    ComponentEventGuard guard (component);
    guard.emit (_on_mouse_down);

    if (guard.stopped())
        return;

    // The framework's current state, not the event's: a press that arrives while the right
    // button is held counts as a right press.
    right_button_down = juce::ModifierKeys::currentModifiers.isRightButtonDown();

    if (right_button_down)
        guard.emit (_on_right_mouse_down);
    else
        guard.emit (_on_left_mouse_down);

    guard.emit (mouse_down, event);
    guard.set (pressed, true);
}

void ComponentObserver::mouseUp (const juce::MouseEvent& event)
{
    if (component == nullptr)
        return;

    ComponentEventGuard guard (component);
    guard.emit (mouse_up, event);
    guard.emit (_on_mouse_up);
    guard.set (pressed, false);

    if (guard.stopped())
        return;

    if (! right_button_down)
    {
        guard.emit (_on_left_mouse_up);

        if (! guard.stopped() && event.getDistanceFromDragStart() == 0)
            guard.emit (_on_left_mouse_up_without_dragging);
    }
    else
    {
        guard.emit (_on_right_mouse_up);
    }
}

void ComponentObserver::mouseDrag (const juce::MouseEvent& event)
{
    if (component == nullptr)
        return;

    ComponentEventGuard guard (component);
    guard.emit (mouse_drag, event);
    guard.emit (_on_mouse_drag);
}

void ComponentObserver::mouseEnter (const juce::MouseEvent&)
{
    if (component == nullptr)
        return;

    ComponentEventGuard guard (component);
    guard.set (hovered, true);

    if (! guard.stopped())
        guard.emit (_on_hover_changed, hovered.get());
}

void ComponentObserver::mouseExit (const juce::MouseEvent&)
{
    if (component == nullptr)
        return;

    ComponentEventGuard guard (component);
    guard.set (hovered, false);

    if (! guard.stopped())
        guard.emit (_on_hover_changed, hovered.get());
}

void ComponentObserver::componentVisibilityChanged (juce::Component&)
{
    if (component != nullptr)
        _on_visibility_changed.emit (component->isVisible());
}

void ComponentObserver::componentParentHierarchyChanged (juce::Component&)
{
    if (component != nullptr)
        _on_parent_changed.emit (component->getParentComponent());
}

void ComponentObserver::componentEnablementChanged (juce::Component&)
{
    // Tells whether the component has a parent; nothing relies on the enabled state here.
    if (component != nullptr)
        _on_enablement_changed.emit (component->getParentComponent() != nullptr);
}

} // namespace tessaron
