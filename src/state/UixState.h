#pragma once

#include "foundation/signals/Signal.h"

#include <juce_core/juce_core.h>

namespace tessaron
{

/** What the interface remembers while editors come and go; lives with the model, not saved with
    the state. Each entry announces a real change only. Message thread. */
struct UixState
{
    template <typename T>
    struct Entry
    {
        explicit Entry (T initial)
            : value (std::move (initial))
        {
        }

        const T& get() const noexcept { return value; }

        void set (const T& new_value)
        {
            if (new_value == value)
                return;

            value = new_value;
            _on_change.emit (value);
        }

        T value;
        Signal<T> _on_change { "UixState::_on_change" };
    };

    using FileEntry = Entry<juce::File>;
    using StringEntry = Entry<juce::String>;
    using IntEntry = Entry<int>;
    using BoolEntry = Entry<bool>;

    FileEntry preset_folder { juce::File() };
    FileEntry second_folder { juce::File() };
    StringEntry main_tab { "scan_btn" };
    IntEntry mod_page { 0 };
    BoolEntry auto_reload_wavetable { true };
};

} // namespace tessaron
