#pragma once

#include "ui/framework/layout/LayoutReader.h"

namespace tessaron
{

class PluginUi;

/** The twenty button kits of the layout text, in registration order. */
const juce::StringArray& button_kit_names();

/** Registers the kits with the reader in their order, each making its widget with the editor as
    root. "Atv" is made by the maker given (the modulation-amount knob lives elsewhere). */
void register_button_kits (LayoutReader& reader, PluginUi* editor, LayoutReader::WidgetCreator atv_maker);

} // namespace tessaron
