#pragma once

#include "foundation/signals/Property.h"
#include "ui/framework/layout/Layoutable.h"

namespace tessaron
{

/** A tab button that draws nothing: the tab layout has no visible bar. */
class InvisibleTabBarButton : public juce::TabBarButton
{
public:
    InvisibleTabBarButton (const juce::String& name, juce::TabbedButtonBar& bar)
        : juce::TabBarButton (name, bar)
    {
    }

    void paintButton (juce::Graphics&, bool, bool) override {}
};

/** Several pages in one area, one shown at a time, switched by code by page name. Every page
    fills the whole area. */
class TabbedLayout : public juce::TabbedComponent, public Layoutable
{
public:
    explicit TabbedLayout (PluginUi* editor);
    ~TabbedLayout() override;

    /** A page placed by the layout text: named after its component name, not owned. */
    void add_child (juce::Component* child, bool attach) override;

    /** A page made in code: named name, owned (deleted) by this layout. */
    void add_tab (juce::Component* page, const juce::String& name);

    /** Removes the first page of that name, deleting it when this layout owns it, and emits
        _on_tab_removed; nothing happens when there is no such page. */
    void remove_tab (const juce::String& name);
    /** The index of the first page whose component name is name, or -1. */
    int find_tab (const juce::String& name);

    /** Switches to the named page when there is one; _on_tab_selected is emitted in any case. */
    void select_tab (const juce::String& name);

    /** Brings the named page to the front when it exists and is not shown yet. */
    void show_tab (const juce::String& name);

    void currentTabChanged (int index, const juce::String& name) override;
    juce::TabBarButton* createTabButton (const juce::String& name, int index) override;
    void resized() override;

    float transparent_tabs = 1.0f;
    Signal<int, juce::String> _on_tab_change { "TabbedLayout::_on_tab_change" };
    SharedProperty<juce::String> _tab_name { "TabbedLayout::_tab_name", {} };
    Signal<> _on_tab_added;
    Signal<> _on_tab_removed;
    Signal<> _on_tab_selected;
};

} // namespace tessaron
