#pragma once

#include "foundation/signals/Property.h"
#include "foundation/signals/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace tessaron
{

/** Turns the framework's component and mouse callbacks of one component (and of everything
    nested in it) into signals, so that pages and widgets can follow clicks, presses, hovering,
    visibility and re-parenting without deriving from the component.

    A handler may delete the observed component, and with it this observer: the press, release,
    drag and hover handlers then stop at once and touch nothing of the observer. */
class ComponentObserver : public juce::ComponentListener, public juce::MouseListener
{
public:
    explicit ComponentObserver (juce::Component* observed);
    ~ComponentObserver() override;

    ComponentObserver (const ComponentObserver&) = delete;
    ComponentObserver& operator= (const ComponentObserver&) = delete;

    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override {}
    void componentEnablementChanged (juce::Component&) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component* component = nullptr;

    Signal<bool> _on_visibility_changed { "ComponentObserver::_on_visibility_changed" };
    Signal<bool> _on_enablement_changed { "ComponentObserver::_on_enablement_changed" };
    Signal<bool> _on_hover_changed;
    Signal<> _on_mouse_down { "ComponentObserver::_on_mouse_down" };
    Signal<> _on_mouse_up { "ComponentObserver::_on_mouse_up" };
    Signal<> _on_left_mouse_up { "ComponentObserver::_on_left_mouse_up" };
    Signal<> _on_left_mouse_up_without_dragging { "ComponentObserver::_on_left_mouse_up_without_dragging" };
    Signal<> _on_left_mouse_down { "ComponentObserver::_on_left_mouse_down" };
    Signal<> _on_mouse_drag { "ComponentObserver::_on_mouse_drag" };
    Signal<> _on_right_mouse_down { "ComponentObserver::_on_right_mouse_down" };
    Signal<> _on_right_mouse_up { "ComponentObserver::_on_right_mouse_up" };
    bool right_button_down = false;
    Signal<const juce::MouseEvent&> mouse_down { "ComponentObserver::mouse_down" };
    Signal<const juce::MouseEvent&> mouse_up { "ComponentObserver::mouse_up" };
    Signal<const juce::MouseEvent&> mouse_drag { "ComponentObserver::mouse_drag" };
    Signal<juce::Component*> _on_parent_changed { "ComponentObserver::_on_parent_changed" };
    SharedProperty<bool> hovered { {}, false };
    SharedProperty<bool> pressed { {}, false };
};

/** Runs the steps of one event's chain of emissions and stops the chain for good once a step
    destroyed the emitting signal or the observed component. */
class ComponentEventGuard
{
public:
    explicit ComponentEventGuard (juce::Component* observed)
        : component (observed)
    {
    }

    bool stopped() const { return stop; }

    /** Emits unless the chain has stopped. */
    template <typename... Args>
    void emit (Signal<Args...>& signal, std::enable_if_t<true, Args>... args)
    {
        if (stop)
            return;

        const bool destroyed = signal.emit (args...);

        if (destroyed || component == nullptr)
            stop = true;
    }

    /** Sets a bool property step by step: the value, then its change, then its trigger. */
    void set (SharedProperty<bool>& handle, bool value);

private:
    juce::Component::SafePointer<juce::Component> component;
    bool stop = false;
};

} // namespace tessaron
