#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

class PluginUi;
class Layoutable;
struct UiKit;

/** A part of the editor that is costly to build and that a user may never look at: a page
    behind a tab that is not in front. It stands in the layout as its own empty container and
    builds what it holds once, the first time one of these needs it:
    - it comes on show: a tab switch brings it forward, or a page-set build ends with it in front
      (PluginUi::build_shown_deferred);
    - the keyboard's focus order walks through it (its controls are in that order as if built);
    - a look-up for the widget of a parameter finds no built one (PluginUi::build_deferred_until).
    Until then nothing of it reads or polls a value, so what it shows when it is built is the
    state of that moment. Message thread only. */
class DeferredContent
{
public:
    /** Joins the editor's list; the editor outlives it (the editor's kit or a tab owns it). */
    DeferredContent (PluginUi& editor, juce::Component& component);
    virtual ~DeferredContent();

    DeferredContent (const DeferredContent&) = delete;
    DeferredContent& operator= (const DeferredContent&) = delete;

    bool is_built() const noexcept { return built; }

    /** Builds the content when it is not built yet (never twice, also when asked from within). */
    void build_now();

    /** True when the component is under the editor and it and every component above it, up to
        the editor, is visible: a tab's page not in front hangs under nothing. */
    bool is_shown() const;

    /** False while the editor holds builds (DeferredBuildHold) or closes. */
    bool can_build_now() const;

    juce::Component& get_component() const noexcept { return component; }

protected:
    /** Makes and binds what the component holds; runs once. */
    virtual void build_content() = 0;

    /** Builds the content's own kit with the editor's reader. The kit's definition line states
        its root's placement anew, which a kit built with the editor did before the editor's
        layout placed the root: a root placed already keeps the placement it was given. */
    void build_own_kit (UiKit& kit, Layoutable& root);

    PluginUi& deferred_editor;

private:
    juce::Component& component;
    /** Null once the editor is gone: a test may keep a content longer than its editor. */
    juce::Component::SafePointer<PluginUi> editor_alive;
    bool built = false;
};

/** While one of these lives, the editor builds no deferred content on show: its kit and page set
    are being built, and the tab in front may still change. Its end builds what is then shown. */
class DeferredBuildHold
{
public:
    explicit DeferredBuildHold (PluginUi& editor);
    ~DeferredBuildHold();

    DeferredBuildHold (const DeferredBuildHold&) = delete;
    DeferredBuildHold& operator= (const DeferredBuildHold&) = delete;

private:
    juce::Component::SafePointer<PluginUi> editor;
};

} // namespace tessaron
