#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

/** What a page asks of a file chooser. */
struct FileChoice
{
    juce::String title;
    /** The folder to start in, or the suggested file in save mode. */
    juce::File start;
    juce::String patterns;
    bool save = false;
    bool folders = false;
};

/** Runs file choosers without a modal loop, held here until they answer. A chooser still open
    when its owner goes is closed unanswered. With a parent set, the chooser is the framework's
    file browser opened inside the parent, where it takes the parent's scale and stays within its
    bounds; without one, the framework's own chooser window. */
class PageFileChooser
{
public:
    /** The file chosen, or an empty file when the chooser was cancelled. */
    using Callback = std::function<void (const juce::File&)>;

    ~PageFileChooser();

    /** Opens a chooser; one that is still open is closed unanswered first. The callback runs on
        the message thread, and never after this object is gone. */
    void launch (const FileChoice& choice, Callback callback);

    /** The chooser open inside the parent, if any. */
    juce::FileChooserDialogBox* open_box() const { return box.get(); }
    juce::FileBrowserComponent* open_browser() const { return browser.get(); }

    /** The component the choosers open inside (the editor); not owned. */
    juce::Component::SafePointer<juce::Component> parent;

    /** Replaces the chooser (tests answer it themselves); empty means the framework's. */
    static std::function<void (const FileChoice&, Callback)>& seam();

private:
    void close_box();

    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> box;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    /** Tells a box's answer from that of a box that was closed unanswered for a newer one. */
    int box_number = 0;
};

} // namespace tessaron
