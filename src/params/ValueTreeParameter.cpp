/*
 * Keeps parameter values in nodes of the state tree and announces their changes. On the message
 * thread a setter writes through the cached value; on another thread it fills the cache and posts
 * the tree write. Either way a changed property comes back through valueTreePropertyChanged, which
 * raises the change count and emits the normalised value. Both classes give a node without a value
 * its starting one before they listen to it.
 */
#include "params/ValueTreeParameter.h"

#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
// The state tree belongs to the message thread. A value set elsewhere is cached at once, so
// that readers see it, and written to the tree on the message thread, whose listeners then
// announce it there. The write holds the node, not the parameter, so it is safe even when
// the parameter is gone by then.
bool write_on_message_thread (CachedValue& value, float plain)
{
    // False leaves the write to the caller: it is already on the message thread, or there is no
    // message manager to post to.
    if (juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    value.value = plain;
    // A missing property reads as 0, so without the hasProperty test a plain value of 0 would look
    // stored already and never be written.
    juce::MessageManager::callAsync ([node = value.tree, plain]() mutable {
        if ((double) node.getProperty (ids::value) != (double) plain || ! node.hasProperty (ids::value))
            node.setProperty (ids::value, (double) plain, nullptr);
    });
    return true;
}

juce::String type_id_of (const juce::ValueTree& node)
{
    return node.hasProperty (ids::type_id) ? node.getProperty (ids::type_id).toString() : juce::String ("INVALID");
}
} // namespace

//==============================================================================
ValueTreeParameter::ValueTreeParameter (juce::ValueTree node_, juce::NormalisableRange<float> range_, float default01_,
                                        juce::UndoManager* undo_manager, const juce::String& label)
    : node (node_),
      value (node_, undo_manager),
      range (range_),
      default01 (default01_)
{
    type_id = type_id_of (node);
    object_id = get_object_id (node);

    // A node that already carries a value, as after a preset load, keeps it. Otherwise the default
    // is limited, converted and snapped: 0.5 on -24 .. 24 in steps of 1 gives 0.
    if (! node.hasProperty (ids::value))
    {
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, default01)));
        value.set_without_undo (plain);

        // An equal cache writes nothing, yet the node must carry its value from now on.
        if (! node.hasProperty (ids::value))
            node.setProperty (ids::value, (double) plain, nullptr);
    }

    // Listening starts after the default is written, so that write neither raises the count nor
    // emits.
    node.addListener (this);
    undo_text = "Change Param " + label;
}

ValueTreeParameter::~ValueTreeParameter()
{
    node.removeListener (this);
}

float ValueTreeParameter::get_value()
{
    return value.get();
}
float ValueTreeParameter::get_default_value01()
{
    return default01;
}
const juce::NormalisableRange<float>& ValueTreeParameter::get_range()
{
    return range;
}
void ValueTreeParameter::begin_gesture()
{
    _on_gesture_changed.emit (true);
}
void ValueTreeParameter::end_gesture()
{
    _on_gesture_changed.emit (false);
}

void ValueTreeParameter::set_value01 (float v)
{
    const float plain = range.convertFrom0to1 (v);

    if (! write_on_message_thread (value, plain))
        value.set_without_undo (plain);

    emit_value01_on_message_thread (v);
}

void ValueTreeParameter::set_value01_now (float v)
{
    // There is no hand-over here as in set_value01, so call this on the message thread, which owns
    // the tree.
    value.set (range.convertFrom0to1 (v));
    // ValueTree makes no listener call for an equal value, so this emit announces such a set too.
    // A real change can be heard twice.
    _on_value01_changed.emit (v);
}

void ValueTreeParameter::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A ValueTree listener also hears about changes in child nodes, hence the comparison with the
    // own node.
    if (property != ids::value || changed != node)
        return;

    // The cache is refreshed before the count rises, so a reader that sees the new count finds the
    // new value.
    value.value = value.read();
    changes.fetch_add (1, std::memory_order_release);
    _on_value01_changed.emit (range.convertTo0to1 (value.get()));
}

//==============================================================================
ModulationDepthParam::ModulationDepthParam (juce::ValueTree node_, juce::UndoManager* undo_manager, const juce::String& name)
    : node (node_),
      value (node_, undo_manager)
{
    type_id = type_id_of (node);
    object_id = get_object_id (node);

    if (! node.hasProperty (ids::value))
        node.setProperty (ids::value, 0.0, nullptr);

    node.addListener (this);
    undo_text = "Change ModDepth " + name;
}

ModulationDepthParam::~ModulationDepthParam()
{
    node.removeListener (this);
}

float ModulationDepthParam::get_value01()
{
    // Maps -1 .. 1 to 0 .. 1: a depth of 0.5 reads as 0.75, and set_value01 turns 0.75 back into 2
    // * 0.75 - 1 = 0.5.
    return (value.get() + 1.0f) * 0.5f;
}
float ModulationDepthParam::get_value()
{
    return value.get();
}
float ModulationDepthParam::get_default_value01()
{
    return 0.0f;
}
const juce::NormalisableRange<float>& ModulationDepthParam::get_range()
{
    return range;
}
void ModulationDepthParam::begin_gesture()
{
    _on_gesture_changed.emit (true);
}
void ModulationDepthParam::end_gesture()
{
    _on_gesture_changed.emit (false);
}

void ModulationDepthParam::set_value01 (float v)
{
    const float depth = 2.0f * v - 1.0f;

    if (! write_on_message_thread (value, depth))
        value.set_without_undo (depth);

    emit_value01_on_message_thread (v);
}

void ModulationDepthParam::set_value01_now (float v)
{
    value.set (2.0f * v - 1.0f);
    _on_value01_changed.emit (v);
}

void ModulationDepthParam::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (property != ids::value || changed != node)
        return;

    changes.fetch_add (1, std::memory_order_release);
    _on_value01_changed.emit ((value.read() + 1.0f) * 0.5f);
}

} // namespace tessaron
