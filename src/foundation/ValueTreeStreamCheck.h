#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** Whether the bytes hold one value tree in the framework's binary stream whose every count and
    length fits inside the bytes and whose trees and arrays nest at most max_depth deep.
    The framework's reader trusts the counts it reads, so a damaged or hostile stream can make it
    allocate without bound or recurse until the stack runs out; a stream that passes here reads
    safely. Bytes after the tree are allowed. */
bool is_well_formed_value_tree_stream (const void* data, size_t size, int max_depth = 32);

} // namespace tessaron
