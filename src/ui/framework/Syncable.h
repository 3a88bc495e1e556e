#pragma once

#include "ui/framework/layout/Layoutable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tessaron
{

class PluginParam;

/** The side of a widget that a kit binds to a parameter: the layout text names the parameter in
    the widget's string parameter "sync_to". */
class Syncable
{
public:
    /** Registers "sync_to" on the widget's Layoutable. */
    explicit Syncable (Layoutable& widget);
    virtual ~Syncable() = default;

    /** Binds the widget to the parameter; changes go through the undo manager. */
    virtual void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) = 0;

    /** The parameter of the last sync; empty while unbound. */
    std::shared_ptr<PluginParam> get_synced_param() const { return synced_param; }

    juce::String sync_id;

protected:
    std::shared_ptr<PluginParam> synced_param;
};

} // namespace tessaron
