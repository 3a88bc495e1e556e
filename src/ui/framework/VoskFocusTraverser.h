#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** Tab order through a focus group in child order (the framework sorts by position): a control
    that takes focus is one stop, a plain container is looked through, a focus container that
    does not take focus itself is one stop while visible. */
class VoskFocusTraverser : public juce::ComponentTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;
};

} // namespace tessaron
