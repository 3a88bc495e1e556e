/*
 * Keeps preferences as properties of one tree and saves them to, or loads them from, a file.
 * Single changes and whole trees from outside pass the same check before they are stored; defaults
 * skip it. Property changes are announced by the tree's own signal, which is passed on with name
 * and value, so the storing methods emit nothing themselves. The modified flag is kept apart from
 * this: a changed value raises it, and a successful load, or a save asked to do so, clears it.
 */
#include "state/Setup.h"

#include "foundation/app/TheLog.h"
#include "state/StateFile.h"

namespace tessaron
{

Setup::Setup (const juce::String& tree_type)
    : tree (juce::Identifier (tree_type)),
      tree_signals (tree)
{
    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& property) {
        if (changed == tree)
            _on_property_changed.emit (property.toString(), tree[property]);
    });
}

Setup::~Setup()
{
    // Done here because the lambda uses members, which are gone by the time the base class is
    // destroyed.
    Receiver::disconnect();
}

std::optional<juce::var> Setup::checked (const juce::String& name, const juce::var& value) const
{
    if (checker == nullptr)
        return value;

    auto result = checker (name, value);

    // A problem does not mean refusal: a clamped value is logged and still stored. Only a result
    // without a value is dropped.
    if (result.problem.isNotEmpty())
        log_static ("Setup " + tree.getType().toString() + ": " + result.problem);

    return result.value;
}

void Setup::set_value (const juce::String& name, const juce::var& value)
{
    const juce::Identifier id (name);

    if (! tree.hasProperty (id))
        return;

    const auto accepted = checked (name, value);

    // Compared after the check: if 200 is clamped to 127 and 127 is already stored, nothing is
    // written and the flag stays as it was.
    if (! accepted.has_value() || tree[id] == *accepted)
        return;

    tree.setProperty (id, *accepted, nullptr);
    set_modified (true);
}

juce::var Setup::get_value (const juce::String& name, const juce::var& default_value) const
{
    return tree.getProperty (juce::Identifier (name), default_value);
}

void Setup::set_default (const juce::String& name, const juce::var& value)
{
    tree.setProperty (juce::Identifier (name), value, nullptr);
}

void Setup::set_modified (bool flag)
{
    if (flag == modified)
        return;

    modified = flag;
    _on_modified_changed.emit (modified);
}

void Setup::copy_properties_from (const juce::ValueTree& source)
{
    // Copied first: a listener could change the source while we walk it.
    const auto copy = source.createCopy();

    // Goes past set_value, so properties the tree lacks are added and the modified flag is not
    // raised.
    for (int i = 0; i < copy.getNumProperties(); ++i)
    {
        const auto id = copy.getPropertyName (i);

        if (const auto accepted = checked (id.toString(), copy[id]))
            tree.setProperty (id, *accepted, nullptr);
    }
}

juce::String Setup::save_to_file (const juce::File& file, bool clear_modified)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return "Cant save the setup as the folder " + folder.getFullPathName() + " cant be created.";

    const auto failed = "Save failed - no permission to access the file " + file.getFullPathName();

    if (file.isDirectory() || (file.exists() && ! file.hasWriteAccess()))
        return failed;

    // Written beside the target and moved over it only when complete: an interrupted save never
    // leaves a damaged setup behind.
    if (const auto failure = write_tree_file (tree, file); failure != WriteFailure::none)
        return save_failure_text (failure, file);

    // Reached only after a complete write, so a failed save leaves the flag alone.
    if (clear_modified)
        set_modified (false);

    return "Saved setup as " + file.getFullPathName();
}

juce::String Setup::load_from_file (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || ! file.existsAsFile())
        return "Cant load setup - the file " + path + " does not exist.";

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return "Cant load setup - no permission to access the file " + path;

    const auto not_a_setup = "Cant load setup - the file " + path + " is not a setup file.";

    // Tested before reading, so an oversized file never fills memory; exactly 1048576 bytes still
    // pass.
    if (in.getTotalLength() > max_file_size)
        return not_a_setup;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);

    const auto loaded = read_state_tree (bytes.getData(), bytes.getSize(), "setup file " + path);

    if (! loaded.isValid())
        return not_a_setup;

    copy_properties_from (loaded);
    set_modified (false);
    return "Loaded setup from " + path;
}

} // namespace tessaron
