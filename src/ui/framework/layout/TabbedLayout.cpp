/*
 * Shows one page at a time in a tabbed component whose tab bar has no depth, so pages are switched
 * by name from code. Lookups go by the name of the page component. A change of page passes through
 * currentTabChanged, which builds deferred parts, signals _on_tab_change and then publishes the
 * name in _tab_name.
 */
#include "ui/framework/layout/TabbedLayout.h"

#include "ui/framework/PluginUi.h"

namespace tessaron
{

TabbedLayout::TabbedLayout (PluginUi* editor_ui)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      Layoutable (editor_ui, this, LayoutMargins {})
{
    setTabBarDepth (0);
    setOutline (0);
    setIndent (0);
    resized();
    repaint();
}

TabbedLayout::~TabbedLayout()
{
    Receiver::disconnect();
}

void TabbedLayout::add_child (juce::Component* child, bool)
{
    auto* page = as_layoutable (child);

    if (page == nullptr)
    {
        report_not_layoutable ("TabbedLayout", child);
        return;
    }

    if (refuse_child_holding_container ("TabbedLayout", *this, child))
        return;

    Layoutable::add_child (child, false);
    addChildComponent (child);
    // The false leaves ownership of the page outside the tabs, unlike in add_tab, whose pages JUCE
    // deletes when their tab goes.
    addTab (child->getName(), juce::Colours::transparentBlack, child, false);
    // A page out of view may have no parent component; this link still leads from it to the tabs.
    page->tab_owner = this;
}

void TabbedLayout::add_tab (juce::Component* page, const juce::String& name)
{
    auto* l = as_layoutable (page);

    if (l == nullptr)
    {
        report_not_layoutable ("TabbedLayout", page);
        return;
    }

    if (refuse_child_holding_container ("TabbedLayout", *this, page))
        return;

    Layoutable::add_child (page, false);
    addTab (name, juce::Colours::transparentBlack, page, true);
    // find_tab compares the page's own name, not the tab's text, so the page must carry the same
    // name.
    page->setName (name);
    l->tab_owner = this;
    _on_tab_added.emit();
}

int TabbedLayout::find_tab (const juce::String& name)
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (auto* content = getTabContentComponent (i))
            if (content->getName() == name)
                return i;

    return -1;
}

void TabbedLayout::remove_tab (const juce::String& name)
{
    const int index = find_tab (name);

    if (index < 0)
        return;

    removeTab (index);
    _on_tab_removed.emit();
}

void TabbedLayout::select_tab (const juce::String& name)
{
    const int index = find_tab (name);

    if (index >= 0)
        setCurrentTabIndex (index);

    _on_tab_selected.emit();
}

void TabbedLayout::show_tab (const juce::String& name)
{
    const int index = find_tab (name);

    // Asking for the page already in front does nothing, so no change is signalled for it.
    if (index < 0 || getTabContentComponent (index) == nullptr || index == getCurrentTabIndex())
        return;

    getTabbedButtonBar().setCurrentTabIndex (index);
    currentTabChanged (index, name);
}

void TabbedLayout::currentTabChanged (int index, const juce::String& name)
{
    // The page now in front may hold parts not built yet.
    if (editor != nullptr)
        editor->build_shown_deferred();

    // A true answer leaves _tab_name at its old value, although the page has already been
    // switched.
    if (_on_tab_change.emit (index, name))
        return;

    _tab_name.set (name);
}

juce::TabBarButton* TabbedLayout::createTabButton (const juce::String& name, int)
{
    // JUCE takes ownership of the returned button.
    return new InvisibleTabBarButton (name, getTabbedButtonBar());
}

void TabbedLayout::resized()
{
    if (transparent_tabs == 1.0f)
    {
        auto& bar = getTabbedButtonBar();

        for (int i = 0; i < getNumTabs(); ++i)
        {
            if (bar.getTabBackgroundColour (i) != juce::Colours::transparentBlack)
                bar.setTabBackgroundColour (i, juce::Colours::transparentBlack);

            if (i == getCurrentTabIndex())
                repaint();
        }
    }

    if (getTabBarDepth() != 0)
    {
        // Changing the depth makes JUCE call resized() again, so this pass stops and the nested
        // one, finding a depth of 0, does the layout.
        setTabBarDepth (0);
        return;
    }

    juce::TabbedComponent::resized();
}

} // namespace tessaron
