/*
 * Works out the keyboard focus order by walking the component tree depth first, in child order.
 * Controls that take focus count even while hidden. Next and previous find the current component's
 * container, collect its order afresh and step one place, wrapping at the ends.
 */
#include "ui/framework/VoskFocusTraverser.h"

#include "ui/framework/layout/DeferredContent.h"

#include <algorithm>

namespace tessaron
{

namespace
{
// A component that takes focus ends its branch: its children are not visited. A focus container
// that takes none itself stands as one entry, while visible.
void collect (juce::Component& parent, std::vector<juce::Component*>& order)
{
    // A copy, so that building a part below cannot disturb the walk.
    const auto children = parent.getChildren();

    for (auto* child : children)
    {
        // A part built on first show has its controls in the order all the same.
        if (auto* deferred = dynamic_cast<DeferredContent*> (child); deferred != nullptr && ! deferred->is_built())
            if (deferred->can_build_now())
                deferred->build_now();

        // The framework keeps a component's own disabled flag private; isEnabled() also
        // answers false below a disabled parent, which the focus order treats the same way.
        if (child->getWantsKeyboardFocus() && child->isEnabled())
            order.push_back (child);
        else if (! child->isFocusContainer())
            collect (*child, order);
        else if (child->isVisible())
            order.push_back (child);
    }
}

// Without a focus container above, the topmost ancestor serves; null only when current has no
// parent.
juce::Component* focus_container_of (juce::Component* current)
{
    auto* container = current->getParentComponent();

    while (container != nullptr && ! container->isFocusContainer() && container->getParentComponent() != nullptr)
        container = container->getParentComponent();

    return container;
}

juce::Component* neighbour (juce::ComponentTraverser& traverser, juce::Component* current, int step)
{
    if (current == nullptr)
        return nullptr;

    auto* container = focus_container_of (current);

    if (container == nullptr)
        return nullptr;

    const auto order = traverser.getAllComponents (container);
    const auto at = std::find (order.begin(), order.end(), current);

    // A disabled current, for example, may be missing from the order.
    if (at == order.end())
        return nullptr;

    const auto n = static_cast<int> (order.size());
    const auto index = static_cast<int> (at - order.begin());
    // Adding n keeps a step back from the first entry in range: with five entries, (0 - 1 + 5) % 5
    // gives 4, the last.
    return order[static_cast<size_t> ((index + step + n) % n)];
}
} // namespace

std::vector<juce::Component*> VoskFocusTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> order;

    if (parent != nullptr)
        collect (*parent, order);

    return order;
}

juce::Component* VoskFocusTraverser::getDefaultComponent (juce::Component* parent)
{
    const auto order = getAllComponents (parent);
    return order.empty() ? nullptr : order.front();
}

juce::Component* VoskFocusTraverser::getNextComponent (juce::Component* current)
{
    return neighbour (*this, current, 1);
}

juce::Component* VoskFocusTraverser::getPreviousComponent (juce::Component* current)
{
    return neighbour (*this, current, -1);
}

} // namespace tessaron
