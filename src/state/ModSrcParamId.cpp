/*
 * Joins the three parts with underscores; index 9 becomes "09", 12 stays "12".
 */
#include "state/ModSrcParamId.h"

namespace tessaron
{

juce::String make_mod_src_param_id (const juce::String& prefix, int index, const juce::String& suffix)
{
    const auto index_text = (index <= 9 ? "0" : "") + juce::String (index);
    return prefix + "_" + index_text + "_" + suffix;
}

} // namespace tessaron
