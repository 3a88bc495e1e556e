#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The block types available to an instance's chains, by type id. The model makes it empty. */
class IFx;

class BlockRegistry
{
public:
    void add (const BlockTypeEntry& entry);
    const BlockTypeEntry* find (const juce::String& type_id) const;
    int size() const noexcept { return (int) entries.size(); }

    std::vector<BlockTypeEntry> entries;
};

/** The effect engines the blocks may build, by name. The model makes it empty. */
class FxRegistry
{
public:
    using Factory = std::function<std::shared_ptr<IFx>()>;

    void add (const juce::String& name, const juce::String& category, Factory factory);
    std::shared_ptr<IFx> create (const juce::String& name) const;

    juce::StringArray names;
    juce::HashMap<juce::String, Factory> factories;
    juce::HashMap<juce::String, juce::String> categories;
};

} // namespace tessaron
