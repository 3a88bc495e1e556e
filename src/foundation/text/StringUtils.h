#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The number written by the last run of decimal digits in the text (with a '-' right before
    it); 0 when there is none or it leaves the 32-bit range. */
int get_trailing_int_value (const juce::String& text);

/** A duration for display: "0.5ms", "50ms", "1.20s". */
juce::String time_to_string (float seconds);

/** The decimal text of a value of 0 or more, filled on the left with '0' to the given width. */
juce::String with_trailing_zeroes (int value, int digits);

/** Multi-line texts of a value and of a tree, for debugging. */
juce::String debug_string_of_var (const juce::var& value);
void debug_string_of_var_node (const juce::var& value, juce::String& out, const juce::String& indent);
juce::String debug_string_of_value_tree (const juce::ValueTree& tree);
void debug_string_of_value_tree_node (const juce::ValueTree& tree, juce::String& out, const juce::String& indent);

/** Names the code section now running, so that a crash dump shows where it happened. The text
    must live as long as the process. Any thread, the audio thread included (one atomic store). */
void set_breadcrumb (const char* text);
const char* get_breadcrumb();

/** Names a section for as long as it lives; on leaving, the name before it comes back unless
    another section (of another thread) has been named since. */
class ScopedBreadcrumb
{
public:
    explicit ScopedBreadcrumb (const char* text) noexcept;
    ~ScopedBreadcrumb();

    ScopedBreadcrumb (const ScopedBreadcrumb&) = delete;
    ScopedBreadcrumb& operator= (const ScopedBreadcrumb&) = delete;

private:
    const char* text;
    const char* previous;
};

/** 0 plus every element in index order, in single precision. */
float sum_of_floats (const juce::Array<float>& values);

} // namespace tessaron
