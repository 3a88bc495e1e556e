#pragma once

// The parts of the factory set that tessaron-factory makes from the recipes in resources/recipes:
// module presets, section and LFO presets, setups, and the documents' texts.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tessaron
{
class TheModel;
class VoiceBlock;
struct ParamSpec;
}

namespace tessaron::factory
{

/** The first instance of every module kind of the effect strip, in catalogue order. */
std::vector<std::shared_ptr<VoiceBlock>> first_instances (TheModel& model);

/** A parameter's range and default in words. */
juce::String describe_range (const ParamSpec& spec);

/** Prints every module kind with its parameters. */
int describe (TheModel& model);
/** Prints the parameters of the sections the pages keep sub-presets of. */
int describe_sections (TheModel& model);

} // namespace tessaron::factory

namespace tessaron::factory
{

/** The commands of this part of the tool; -1 when the command line is none of them.
      describe                    prints the module kinds with their parameters
      install-content RECIPES     makes the module presets, section and LFO presets, setups and
                                  documents from RECIPES into the shared data folder */
int run_content_command (int argc, char** argv);

} // namespace tessaron::factory
