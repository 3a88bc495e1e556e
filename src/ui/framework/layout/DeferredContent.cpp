/*
 * Lets costly parts of the editor stay empty until something needs them. A content puts itself on
 * the editor's list when it is made and takes itself off at its end; in between, build_now runs
 * the derived class's build at most once. A DeferredBuildHold raises a count in the editor that
 * makes can_build_now refuse, and its end asks the editor to build what is then on show.
 */
#include "ui/framework/layout/DeferredContent.h"

#include "ui/framework/PluginUi.h"

#include <algorithm>

namespace tessaron
{

DeferredContent::DeferredContent (PluginUi& editor, juce::Component& owner_component)
    : deferred_editor (editor),
      component (owner_component),
      editor_alive (&editor)
{
    deferred_editor.deferred_contents.push_back (this);
}

DeferredContent::~DeferredContent()
{
    auto* editor = editor_alive.getComponent();
    if (editor == nullptr)
        return;

    auto& list = editor->deferred_contents;
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}

void DeferredContent::build_now()
{
    if (built)
        return;

    // Set first: what the build calls (a focus walk, a tab switch) may ask again.
    built = true;
    build_content();
}

void DeferredContent::build_own_kit (UiKit& kit, Layoutable& root)
{
    if (deferred_editor.layout_reader == nullptr)
        return;

    auto* parent = component.getParentComponent();
    const auto placement = root.margins;
    deferred_editor.layout_reader->build_kit (kit);

    if (parent != nullptr)
    {
        root.margins = placement;
        parent->resized();
    }
}

bool DeferredContent::is_shown() const
{
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        // Tested before visibility, so whether the editor itself is visible plays no part in the
        // answer.
        if (c == &deferred_editor)
            return true;
        if (! c->isVisible())
            return false;
    }

    return false;
}

bool DeferredContent::can_build_now() const
{
    const auto* editor = editor_alive.getComponent();
    return editor != nullptr && editor->deferred_build_holds == 0 && ! editor->closing;
}

DeferredBuildHold::DeferredBuildHold (PluginUi& ui)
    : editor (&ui)
{
    ++ui.deferred_build_holds;
}

DeferredBuildHold::~DeferredBuildHold()
{
    if (auto* ui = editor.getComponent())
    {
        // The count drops before the call because can_build_now refuses while it is above zero.
        // With two nested holds the inner end leaves 1, so can_build_now still refuses until the
        // outer one ends.
        --ui->deferred_build_holds;
        ui->build_shown_deferred();
    }
}

} // namespace tessaron
