#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/signals/ValueTreeSignals.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace tessaron
{

/** What a key check makes of a value that comes from outside (a file, the host, a page): the
    value to store, perhaps clamped or converted, or none when it must be dropped; and the
    problem to log when the value was not taken as it was. */
struct SetupCheck
{
    std::optional<juce::var> value;
    juce::String problem;
};

using SetupChecker = std::function<SetupCheck (const juce::String& name, const juce::var& value)>;

/** A tree of preferences (properties only) with a modified flag, change signals and its own
    file format: the tree in the framework's binary value-tree stream. */
struct Setup : Receiver
{
    explicit Setup (const juce::String& tree_type);
    ~Setup() override;

    Setup (const Setup&) = delete;
    Setup& operator= (const Setup&) = delete;

    /** Changes an existing property, through the checker, and marks the setup modified; an
        equal or refused value, or a property the tree lacks, changes nothing. */
    void set_value (const juce::String& name, const juce::var& value);

    juce::var get_value (const juce::String& name, const juce::var& default_value) const;

    /** Sets the property whatever it held, without touching the modified flag. */
    void set_default (const juce::String& name, const juce::var& value);

    void set_modified (bool flag);

    /** Writes the tree to the file through a temporary file that then replaces it, so a failed
        save leaves the old file whole. Returns the message for the user. */
    juce::String save_to_file (const juce::File& file, bool clear_modified);

    /** Copies the properties of a setup file into the tree. Returns the message for the user. */
    juce::String load_from_file (const juce::File& file);

    /** Copies every property of a tree from outside (a file, the host state) into this tree in
        its order, each through the checker; properties it lacks keep their values. */
    void copy_properties_from (const juce::ValueTree& source);

    /** Files larger than this are not setups. */
    static constexpr juce::int64 max_file_size = 1 << 20;

    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    bool modified = false;
    Signal<juce::String, juce::var> _on_property_changed { "Setup::_on_property_changed" };
    Signal<bool> _on_modified_changed { "Setup::_on_modified_changed" };

    /** Vets values from outside before they reach the tree; none: every value is taken. */
    SetupChecker checker;

private:
    std::optional<juce::var> checked (const juce::String& name, const juce::var& value) const;
};

//==============================================================================
namespace setup_detail
{
template <typename T>
T from_var (const juce::var& v);
template <>
inline juce::var from_var<juce::var> (const juce::var& v)
{
    return v;
}
template <>
inline juce::String from_var<juce::String> (const juce::var& v)
{
    return v.toString();
}
template <>
inline int from_var<int> (const juce::var& v)
{
    return (int) v;
}
template <>
inline double from_var<double> (const juce::var& v)
{
    return (double) v;
}

template <typename T>
bool differs (const T& a, const T& b)
{
    return a != b;
}
template <>
inline bool differs<double> (const double& a, const double& b)
{
    return std::isnan (a) || std::isnan (b) || a != b;
}
} // namespace setup_detail

/** One typed value bound to one property of a setup, with a cached copy and a change signal. */
template <typename T>
struct SetupVal : Receiver
{
    /** Writes the default into the tree, replacing what is there, and follows the property. */
    SetupVal (std::shared_ptr<Setup> owner, juce::String property_key, T default_value)
        : setup (std::move (owner)),
          key (std::move (property_key)),
          value (std::move (default_value))
    {
        _on_change.debug_name = "SetupVal " + key + "::_on_change";
        setup->set_default (key, juce::var (value));

        setup->_on_property_changed.connect (this, [this] (juce::String name, juce::var new_value) {
            if (name != key)
                return;

            auto converted = setup_detail::from_var<T> (new_value);

            if (! setup_detail::differs (converted, value))
                return;

            value = std::move (converted);
            _on_change.emit (value);
        });
    }

    ~SetupVal() override { Receiver::disconnect(); }

    void set (const T& new_value) { setup->set_value (key, juce::var (new_value)); }

    std::shared_ptr<Setup> setup;
    juce::String key;
    Signal<T> _on_change;
    T value;
};

} // namespace tessaron
