/*
 * Holds one shared maker of universal tab contents and its default, which returns a placeholder
 * showing the source's object id.
 */
#include "ui/pages/modulation/UniTabContent.h"

#include "state/ObjectTree.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/pages/TheUi.h"

namespace tessaron
{

UniTabContentMaker& uni_tab_content_maker()
{
    // Built on first use, so code that installs its own maker during static initialisation already
    // finds it constructed.
    static UniTabContentMaker maker = make_uni_tab_placeholder;
    return maker;
}

std::unique_ptr<juce::Component> make_uni_tab_placeholder (TheUi& editor, const juce::ValueTree& source_tree,
                                                           const std::shared_ptr<ModulationRegistry>&)
{
    auto placeholder = std::make_unique<PlaceholderWidget> (&editor, "ModSrcUni");
    placeholder->text = get_object_id (source_tree);
    return placeholder;
}

} // namespace tessaron
