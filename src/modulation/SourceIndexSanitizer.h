#pragma once

#include "modulation/ModStripState.h"

namespace tessaron
{

/** Keeps the numbered sources of one type in a strip to the instances that have a parameter
    set: a source whose stored index lies outside 1..max_index, or repeats an index an earlier
    source of the type already holds, is removed with a log line. Such trees come from old or
    damaged files; left in, two sources would drive one parameter set, or one would point at
    parameters that do not exist. A source without a stored index is kept: it is given the lowest
    free one when it is created. For a family of fixed slots (every state holds each index once)
    such a source is given the lowest free index here, or removed when every slot is taken. */
class SourceIndexSanitizer : public ModStripState::ISanitizer
{
public:
    SourceIndexSanitizer (juce::Identifier type, int max_index, bool fixed_slots = false);

    void sanitize (ModStripState& strip) override;
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override;

private:
    juce::Identifier type;
    int max_index;
    bool fixed_slots;
};

} // namespace tessaron
