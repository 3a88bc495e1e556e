#pragma once

#include "modulation/ModStripState.h"

#include <functional>

namespace tessaron
{

// The repairs the model installs on its modulation strip beside the main envelope's own. Each
// makes sure the sources of one family that every patch must have are present, adding default
// ones without undo.

/** Expression sources with the indexes 1 to 3, ids "EXP_" + index. */
struct ModSrcExpSanitizer final : ModStripState::ISanitizer
{
    void sanitize (ModStripState& strip) override;
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override;
};

/** Macro sources with the indexes 1 to 3, ids "MAC_" + index. */
struct ModSrcMacroSanitizer final : ModStripState::ISanitizer
{
    void sanitize (ModStripState& strip) override;
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override;
};

/** Universal sources with the indexes 1 to 5, ids "UNI_" + index; every one of them, present
    or added, is completed by the given function (the universal source's own defaults). */
struct ModSrcUniSanitizer final : ModStripState::ISanitizer
{
    explicit ModSrcUniSanitizer (std::function<void (juce::ValueTree)> complete = {});

    void sanitize (ModStripState& strip) override;
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override;

    std::function<void (juce::ValueTree)> complete;
};

} // namespace tessaron
