/*
 * Looks widgets up in the kit handed in, or in the base class's kit when that is null.
 */
#include "ui/pages/SequencerUix.h"

#include "ui/framework/PluginUi.h"

namespace tessaron
{

SequencerUix::SequencerUix (PluginUi& editor_ui, UiKit* page_kit) : TheUixBase (editor_ui), kit (page_kit)
{
}

SequencerUix::~SequencerUix()
{
    stopTimer();
}

UiKit& SequencerUix::get_kit()
{
    return kit != nullptr ? *kit : TheUixBase::get_kit();
}

} // namespace tessaron
