/*
 * Fills and searches two lookup tables, one of block types and one of effect factories; the first
 * entry under a name wins, and a lookup that misses yields null.
 */
#include "blocks/framework/BlockRegistry.h"

#include "fx/IFx.h"

namespace tessaron
{

void BlockRegistry::add (const BlockTypeEntry& entry)
{
    if (find (entry.type_id) == nullptr)
        entries.push_back (entry);
}

// The pointer goes into entries, so a later add that grows the vector can leave it dangling.
const BlockTypeEntry* BlockRegistry::find (const juce::String& type_id) const
{
    for (auto& e : entries)
        if (e.type_id == type_id)
            return &e;

    return nullptr;
}

void FxRegistry::add (const juce::String& name, const juce::String& category, Factory factory)
{
    if (names.contains (name) || factory == nullptr)
        return;

    names.add (name);
    factories.set (name, std::move (factory));
    categories.set (name, category);
}

std::shared_ptr<IFx> FxRegistry::create (const juce::String& name) const
{
    // The contains test keeps an unknown name from calling an empty function.
    return factories.contains (name) ? factories[name]() : nullptr;
}

} // namespace tessaron
