// The model's module-preset actions on the blocks of its live strips.

#include "model/TheModel.h"

#include "foundation/app/TheLog.h"
#include "presets/BlockPresets.h"

namespace tessaron
{

namespace
{
// The log comes first, so the failure is recorded even when there is no message service to show
// it.
void show_error (const std::shared_ptr<UserMessage>& messages, const juce::String& text)
{
    log_static_error (text);

    if (messages != nullptr)
        messages->show_error (text);
}
} // namespace

// Returns null when the strip, its chain or the block is missing. The pointer carries no
// ownership: it is good only while the block stays alive in its chain, so callers use it at once
// and don't store it.
VoiceBlock* TheModel::find_live_block (const juce::String& strip_name, const juce::String& instance_id) const
{
    auto* strip = find_block_strip (strip_name);

    if (strip == nullptr || strip->chain == nullptr)
        return nullptr;

    return strip->chain->get_block_by_instance_id (instance_id).get();
}

bool TheModel::save_block_preset (const juce::String& strip_name, const juce::String& instance_id, const juce::String& name)
{
    auto* block = find_live_block (strip_name, instance_id);

    // A missing block and an empty name end here alike, with the same message.
    if (block == nullptr || name.isEmpty())
    {
        show_error (state->user_message, "Can't save the module preset " + name + " - no such module!");
        return false;
    }

    // Presets are kept by block type, so the block's type id decides which set the new one joins.
    BlockPresets presets (block->type_id);

    if (presets.add_block_as_user_preset (*block, name))
        return true;

    show_error (state->user_message, presets.last_error);
    return false;
}

bool TheModel::apply_block_preset (const juce::String& strip_name, const juce::String& instance_id, const juce::String& name,
                                   bool factory, const juce::String& step_name, bool record_name)
{
    auto* block = find_live_block (strip_name, instance_id);

    if (block == nullptr)
    {
        show_error (state->user_message, "Can't load the module preset " + name + " - no such module!");
        return false;
    }

    const BlockPresets presets (block->type_id);
    // The preset is looked up and checked before the undo step begins, so a bad one leaves no
    // empty step behind. An empty name gives a void value, because a juce::Identifier must not be
    // made from an empty string.
    const auto stored = block_preset_from_var (
        name.isNotEmpty() ? (factory ? presets._factory_presets : presets._user_presets).presets[juce::Identifier (name)]
                          : juce::var());

    if (! stored.is_valid())
    {
        show_error (state->user_message, "Can't load the module preset " + name + " - invalid format!");
        return false;
    }

    undo_manager->begin_transaction (step_name.isNotEmpty() ? step_name : "Load module preset : " + name);
    // The preset is found again by name here; the copy above served only as a check. A failed
    // apply still reaches end_transaction, so the step is closed either way.
    const bool applied = factory ? presets.apply_factory_preset (*block, name) : presets.apply_user_preset (*block, name);

    if (applied && record_name && block_context->set_module_preset_name)
        block_context->set_module_preset_name (block->module_id, name, false); // joins this step

    undo_manager->end_transaction();
    return applied;
}

bool TheModel::reset_block_to_defaults (const juce::String& strip_name, const juce::String& instance_id)
{
    auto* block = find_live_block (strip_name, instance_id);

    if (block == nullptr)
        return false;

    // Everything the reset changes falls into one undo step. A missing block returned false above
    // without a message, unlike in the two preset actions.
    undo_manager->begin_transaction ("Reset module : " + block->get_strip_title());
    block->reset_to_defaults();
    undo_manager->end_transaction();
    return true;
}

} // namespace tessaron
