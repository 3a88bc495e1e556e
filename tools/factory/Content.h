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
} // namespace tessaron

namespace tessaron::factory
{

/** The first instance of every module kind of the effect strip, in catalogue order. */
std::vector<std::shared_ptr<VoiceBlock>> first_instances (TheModel& model);

/** Prints every module kind with its parameters. */
int describe (TheModel& model);
/** Prints the parameters of the sections the pages keep sub-presets of. */
int describe_sections (TheModel& model);

} // namespace tessaron::factory

namespace tessaron::factory
{

/** The user guide's generated sources in the folder: the control, module and content references
    (groff) and the presets its pictures are taken of. The root is the repository's. */
int write_manual_sources (TheModel& model, const juce::File& root, const juce::File& folder);

/** One picture as a one-page PDF of its size, for the guide's text to place. */
int write_picture_pdf (const juce::File& png, const juce::File& pdf);

/** The commands of this part of the tool; -1 when the command line is none of them.
      describe                    prints the module kinds with their parameters
      describe-sections           prints the parameters of the stepped sections
      install-content RECIPES     makes the module presets, section and LFO presets, setups and
                                  documents from RECIPES into the shared data folder
      manual-sources ROOT FOLDER  writes the user guide's generated sources (see above)
      picture-pdf PNG PDF         writes the picture as a one-page PDF
      install-document FILE       puts FILE into the shared data folder under its own name */
int run_content_command (int argc, char** argv);

} // namespace tessaron::factory
