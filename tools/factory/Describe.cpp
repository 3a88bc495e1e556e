// tessaron-factory describe: what the recipes and the manual name, taken from the instrument
// itself: every module kind with its parameters (generic id, name, range, default, description).

#include "tools/factory/Content.h"

#include "blocks/framework/BlockChain.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"

#include <iostream>

namespace tessaron::factory
{

// Goes through the chain's instances in their stored order and keeps those numbered 1, so each
// kind appears once; empty places are passed over. The pointers are shared, so a caller's list
// keeps its blocks alive. The module reference and the manual's presets use the same list.
std::vector<std::shared_ptr<VoiceBlock>> first_instances (TheModel& model)
{
    std::vector<std::shared_ptr<VoiceBlock>> blocks;
    for (const auto& block : model.fx_chain->instances)
        if (block != nullptr && block->instance == 1)
            blocks.push_back (block);
    return blocks;
}

// The default is held as 0 to 1. For a choice it is scaled to the last index and rounded: with 5
// choices, 0.5 gives 0.5 * 4 = 2, the third. Otherwise the range converts it, and the raw value is
// printed as the knob's place.
juce::String describe_def (const ParamDef& def)
{
    juce::String text = def.id + " \"" + def.name + "\" ";
    if (def.is_choice())
        text << "choices " << def.choices.joinIntoString (" | ") << "; default "
             << def.choices[juce::roundToInt (def.default01 * (float) (def.choices.size() - 1))];
    else
        text << def.range.start << " .. " << def.range.end << " " << def.unit << "; default "
             << def.range.convertFrom0to1 (def.default01) << " (knob " << juce::String (def.default01, 3) << ")";
    return text + " - " + def.description;
}

int describe (TheModel& model)
{
    for (const auto& block : first_instances (model))
    {
        std::cout << "[" << block->type_id << "] " << block->name << " (" << block->description << ")\n";
        // The definitions carry generic ids, while the parameter is looked up by the block's own
        // id. The generic one is printed; a definition without a parameter is left out.
        for (const auto& spec : block->get_param_defs())
            if (auto param = block->find_param (block->to_specific_id (spec.id)))
                std::cout << "    " << spec.id << ": " << describe_def (param->def) << "\n";
    }
    return 0;
}

int describe_sections (TheModel& model)
{
    auto& registry = *model.param_registry;
    std::cout << "groups: " << registry.get_groups().joinIntoString (", ") << "\n";
    for (const auto* group : { "FIL", "SEQ", "PATH", "SCAN", "Scale" })
    {
        std::cout << "[" << group << "]\n";
        for (const auto& id : registry.get_param_ids_in_group (group))
            if (auto p = registry.get_param (id))
                std::cout << "    " << describe_def (p->def) << "\n";
    }
    std::cout << "[main envelope]\n";
    // These are named one by one, not taken by group; an id the registry does not know prints
    // nothing.
    for (const auto* id : { "z00_main_adsr_A", "z00_main_adsr_D", "z00_main_adsr_S", "z00_main_adsr_R", "z00_main_adsr_ratio_a",
                            "z00_main_adsr_ratio_dr" })
        if (auto p = registry.get_param (id))
            std::cout << "    " << describe_def (p->def) << "\n";
    return 0;
}

} // namespace tessaron::factory
