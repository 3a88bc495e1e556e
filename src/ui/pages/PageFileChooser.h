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

/** Runs file choosers without a modal loop: the framework's chooser launched asynchronously,
    held here until it answers. A chooser still open when its owner goes is closed unanswered. */
class PageFileChooser
{
public:
    /** The file chosen, or an empty file when the chooser was cancelled. */
    using Callback = std::function<void (const juce::File&)>;

    ~PageFileChooser();

    /** Opens a chooser; one that is still open is closed unanswered first. The callback runs on
        the message thread, and never after this object is gone. */
    void launch (const FileChoice& choice, Callback callback);

    /** Replaces the chooser (tests answer it themselves); empty means the framework's. */
    static std::function<void (const FileChoice&, Callback)>& seam();

private:
    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace tessaron
