/*
 * Each launch wraps the caller's callback in a guard, then hands it to the replacement from seam()
 * if one is set, or else to an asynchronous framework chooser. The guard holds the alive flag
 * weakly, so an answer that arrives after destruction is dropped.
 */
#include "ui/pages/PageFileChooser.h"

namespace tessaron
{

// The flag goes false before the chooser is destroyed, so an answer given during its teardown
// finds the guard closed.
PageFileChooser::~PageFileChooser()
{
    *alive = false;
    chooser.reset();
}

std::function<void (const FileChoice&, PageFileChooser::Callback)>& PageFileChooser::seam()
{
    static std::function<void (const FileChoice&, Callback)> replacement;
    return replacement;
}

void PageFileChooser::launch (const FileChoice& choice, Callback callback)
{
    std::weak_ptr<bool> weak = alive;
    auto guarded = [weak, callback = std::move (callback)] (const juce::File& file)
    {
        if (auto still = weak.lock(); still != nullptr && *still && callback != nullptr)
            callback (file);
    };

    if (auto& replacement = seam())
        return replacement (choice, std::move (guarded));

    int flags = choice.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode;
    flags |= choice.folders ? juce::FileBrowserComponent::canSelectDirectories
                            : juce::FileBrowserComponent::canSelectFiles;

    chooser = std::make_unique<juce::FileChooser> (choice.title, choice.start, choice.patterns);
    chooser->launchAsync (flags, [guarded] (const juce::FileChooser& answered)
    {
        guarded (answered.getResult());
    });
}

} // namespace tessaron
