#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The product's web page. A build setting (TESSARON_WEB_ADDRESS) so that it can be changed
    without touching code. */
juce::String product_web_address();

} // namespace tessaron
