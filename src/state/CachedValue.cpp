/*
 * Mirrors one float property of a tree in an atomic: a write stores the atomic and then the tree,
 * and the tree's listener call reads the property back.
 */
#include "state/CachedValue.h"

#include "state/StateIds.h"

#include <cmath>

namespace tessaron
{

CachedValue::CachedValue (juce::ValueTree tree_, juce::UndoManager* undo_manager_)
    : tree (std::move (tree_)),
      property (ids::value),
      undo_manager (undo_manager_)
{
    value = read();
    tree.addListener (this);
}

CachedValue::~CachedValue()
{
    tree.removeListener (this);
}

float CachedValue::read() const
{
    if (! tree.isValid() || ! tree.hasProperty (property))
        return 0.0f;

    return (float) (double) tree.getProperty (property);
}

void CachedValue::set (float x)
{
    write (x, undo_manager);
}

void CachedValue::set_without_undo (float x)
{
    write (x, nullptr);
}

void CachedValue::write (float x, juce::UndoManager* um)
{
    const float cached = value.load();
    const bool differs = x != cached || std::isnan (x) || std::isnan (cached);

    if (! differs)
        return;

    // Stored before the tree is written, so listeners called by setProperty already get the new
    // number.
    value = x;

    if (tree.isValid())
        tree.setProperty (property, (double) x, um);
}

void CachedValue::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& changed_property)
{
    // Changes in descendant trees are reported here too, hence the comparison of the tree itself.
    if (changed_property == property && changed == tree)
        value = read();
}

} // namespace tessaron
