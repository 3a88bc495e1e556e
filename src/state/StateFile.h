#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <map>

namespace tessaron
{

/** Root properties of a state file by name, in the order of their names. */
using PropertyMap = std::map<juce::String, juce::var>;

/** The state tree of a host chunk, preset or section file, read from memory through the bounded
    reader. Refused data gives an invalid tree and a logged line naming the reason and what was
    being read. */
juce::ValueTree read_state_tree (const void* data, size_t size, const juce::String& what);

/** Writes the tree as the binary value-tree stream. The new content goes to a hidden temporary
    file beside the target, which replaces the target only when it was written completely; on
    any failure the old file is kept, the reason is logged and the result is false. */
bool write_tree_to_file (const juce::ValueTree& tree, const juce::File& file);

/** Why a write failed, for the words a user reads: a full disk asks for other help than a
    folder without the right to write. */
enum class WriteFailure { none, no_space, other };

/** write_tree_to_file, telling why it failed. */
WriteFailure write_tree_file (const juce::ValueTree& tree, const juce::File& file);

/** The user's line for a save of the file that failed so: "Save failed - the disk is full ..."
    for a full disk (or a used-up quota), "Save failed - no permission to access the file ..."
    for every other failure. */
juce::String save_failure_text (WriteFailure failure, const juce::File& file);

/** Reads a whole state file and checks the type of its root. On failure ok is false, the error
    text says why ("File does not exist: ", "Could not open file: ", "Could not read file: ",
    "Corrupt file format: ", "Wrong file format: " followed by the path) and the tree is
    invalid; on success the error text is empty. */
juce::ValueTree read_typed_tree_file (const juce::File& file, const juce::Identifier& expected_type, bool& ok,
                                      juce::String& error);

/** How much of a file the header read looks at. */
constexpr size_t header_read_limit = 20000;

/** The wanted root properties of a state file, read from its first bytes without building the
    tree; empty unless every wanted name was found there. */
PropertyMap read_header_properties (const juce::File& file, const juce::StringArray& wanted_names);

} // namespace tessaron
