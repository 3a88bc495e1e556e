#pragma once

#include "foundation/signals/Signal.h"

#include <memory>

namespace tessaron
{

/** A named value that announces every change: first with the new value, then without arguments.
    Made only through make_property, so that object and count share one allocation. */
template <typename T>
struct Property : virtual Receiver
{
    Property (juce::String property_name, T initial_value)
        : name (std::move (property_name)),
          value (std::move (initial_value))
    {
        name_signals();
    }

    ~Property() override { Receiver::disconnect(); }

    Property (const Property&) = delete;
    Property& operator= (const Property&) = delete;

    /** Stores and announces a new value; the current value again is silent. Values compare with
        ==, so a NaN always counts as a change and strings compare exactly. */
    void set (T new_value)
    {
        if (new_value == value)
            return;

        value = std::move (new_value);

        if (_on_change.emit (value))
            return;

        _on_change_trigger.emit();
    }

    void name_signals()
    {
        if (name.isEmpty())
        {
            _on_change.debug_name = {};
            _on_change_trigger.debug_name = {};
            return;
        }

        _on_change.debug_name = "Property " + name + ": _on_change";
        _on_change_trigger.debug_name = "Property " + name + ": _on_change_trigger";
    }

    Signal<T> _on_change { "Property::_on_change" };
    Signal<> _on_change_trigger { "Property::_on_change_trigger" };
    juce::String name;
    T value;
};

template <typename T>
std::shared_ptr<Property<T>> make_property (juce::String name, T value)
{
    return std::make_shared<Property<T>> (std::move (name), std::move (value));
}

/** A handle on a Property that other handles may share (copying a handle shares the property).
    Every handle re-announces the shared value's changes on its own signals, in the order the
    handles were made, so each holder subscribes on the handle it owns. */
template <typename T>
struct SharedProperty : Receiver
{
    SharedProperty (juce::String property_name, T initial_value)
        : name (std::move (property_name)),
          property (make_property<T> (name, std::move (initial_value)))
    {
        subscribe();
        name_signals();
    }

    SharedProperty (const SharedProperty& other)
        : Receiver(),
          name (other.name),
          property (other.property)
    {
        subscribe();
        name_signals();
    }

    SharedProperty& operator= (const SharedProperty&) = delete;

    ~SharedProperty() override { Receiver::disconnect(); }

    T get() const { return property->value; }

    void set (T new_value) { property->set (std::move (new_value)); }

    /** Points this handle at the other handle's property: the subscriptions to the old property
        end, and this handle re-announces the shared one's changes from now on. */
    void share (const SharedProperty& other)
    {
        if (other.property == property)
            return;

        unlink_all();
        property = other.property;
        subscribe();
    }

    void subscribe()
    {
        property->_on_change.connect (this, [this] (T v) { _on_change.emit (v); });
        property->_on_change_trigger.connect (this, [this] { _on_change_trigger.emit(); });
    }

    void name_signals() { _on_change.debug_name = name.isEmpty() ? juce::String() : "SharedProperty " + name + "::_on_change"; }

    Signal<T> _on_change { "SharedProperty::_on_change" };
    Signal<> _on_change_trigger { "Property::_on_change_trigger" };
    juce::String name;
    std::shared_ptr<Property<T>> property;
};

} // namespace tessaron
