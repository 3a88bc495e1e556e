#pragma once

#include "foundation/app/Playhead.h"
#include "foundation/app/UserMessage.h"
#include "params/HostBoolParameter.h"
#include "state/VoskUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tessaron
{

class BlockChainDefs;

/** What a model reads of the frame that owns it (the plug-in processor): the framework's
    processor its parameter state attaches to, the frame's shared services and the chain
    definitions it made before the parameters. The model never includes the frame itself. */
class ModelHost
{
public:
    virtual ~ModelHost() = default;

    virtual juce::AudioProcessor& get_audio_processor() = 0;
    virtual VoskUndoManager* get_undo_manager() const = 0;
    virtual int get_instance() const = 0;
    virtual int get_sub_block_size() const = 0;
    virtual int get_num_voices() const = 0;
    virtual int get_open_editor_count() const = 0;
    virtual std::shared_ptr<Playhead> get_playhead() const = 0;
    virtual std::shared_ptr<UserMessage> get_user_message() const = 0;
    virtual juce::PropertiesFile* get_settings() const = 0;
    /** Any thread: the latency the frame reports to the host next, in the model's samples (the
        frame turns it into the host's). Called on the message thread of a prepared frame, it
        reaches the host at once. */
    virtual void set_latency_samples (int samples) = 0;
    /** The frame's bypass switch, or null when it has none. */
    virtual HostBoolParameter* get_bypass() const { return nullptr; }
    /** The strips' chain definitions, or null when the frame made none. */
    virtual const BlockChainDefs* get_chain_defs() const { return nullptr; }
};

} // namespace tessaron
