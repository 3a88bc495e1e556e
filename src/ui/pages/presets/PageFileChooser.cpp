/*
 * Runs one file chooser at a time and hands its answer to a callback. launch wraps that callback
 * in a guard which holds the alive flag weakly, then takes one of three routes: the replacement
 * from seam, a separate chooser window when there is no parent, or a dialog box built inside the
 * parent. On the last route filter, browser and box belong together; close_box tears them down and
 * raises box_number, so that a late answer from an old box is dropped.
 */
#include "ui/pages/presets/PageFileChooser.h"

namespace tessaron
{

// The flag is cleared before close_box, so an answer set off by closing finds its guard shut.
PageFileChooser::~PageFileChooser()
{
    *alive = false;
    close_box();
    chooser.reset();
}

std::function<void (const FileChoice&, PageFileChooser::Callback)>& PageFileChooser::seam()
{
    static std::function<void (const FileChoice&, Callback)> replacement;
    return replacement;
}

void PageFileChooser::close_box()
{
    // The number changes before the modal state ends, which marks that box's answer as stale. The
    // box then goes before the browser it shows, and the browser before the filter it points to.
    ++box_number;
    if (box != nullptr && box->isCurrentlyModal())
        box->exitModalState (0);
    box.reset();
    browser.reset();
    filter.reset();
}

void PageFileChooser::launch (const FileChoice& choice, Callback callback)
{
    std::weak_ptr<bool> weak = alive;
    auto guarded = [weak, callback = std::move (callback)] (const juce::File& file) {
        if (auto still = weak.lock(); still != nullptr && *still && callback != nullptr)
            callback (file);
    };

    if (auto& replacement = seam())
        return replacement (choice, std::move (guarded));

    int flags = choice.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode;
    flags |= choice.folders ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles;

    close_box();
    chooser.reset();

    if (parent == nullptr)
    {
        chooser = std::make_unique<juce::FileChooser> (choice.title, choice.start, choice.patterns);
        chooser->launchAsync (flags, [guarded] (const juce::FileChooser& answered) { guarded (answered.getResult()); });
        return;
    }

    // A child of the editor: drawn at the editor's scale, inside its window, over its pages.
    filter = std::make_unique<juce::WildcardFileFilter> (choice.patterns.isNotEmpty() ? choice.patterns : "*", "*", choice.title);
    browser = std::make_unique<juce::FileBrowserComponent> (flags, choice.start, filter.get(), nullptr);
    const auto background = parent->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    box = std::make_unique<juce::FileChooserDialogBox> (choice.title, juce::String(), *browser, choice.save, background,
                                                        parent.getComponent());

    const auto area = parent->getLocalBounds();
    // A parent of 1000 by 700 gives 600 by 500. One of 300 by 300 gives 240 by 240, and the lower
    // resize limits shrink to 240 with it.
    const int w = juce::jmin (600, area.getWidth() * 4 / 5), h = juce::jmin (500, area.getHeight() * 4 / 5);
    box->setResizeLimits (juce::jmin (300, w), juce::jmin (300, h), area.getWidth(), area.getHeight());
    box->setBounds (juce::Rectangle<int> (w, h).withCentre (area.getCentre()));
    box->setVisible (true);
    box->toFront (true);

    const int number = box_number;
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this, weak, number, guarded] (int result) {
                              auto still = weak.lock();
                              if (still == nullptr || ! *still || number != box_number)
                                  return;
                              // The selection is read while the browser still exists. If a newer
                              // chooser opens before the queued close runs, box_number has moved
                              // on and the newer box stays.
                              const auto file = result != 0 && browser != nullptr ? browser->getSelectedFile (0) : juce::File();
                              // The box goes after its own modal callback has returned.
                              juce::MessageManager::callAsync ([this, weak, number] {
                                  if (auto alive_now = weak.lock(); alive_now != nullptr && *alive_now && number == box_number)
                                      close_box();
                              });
                              guarded (file);
                          }));
}

} // namespace tessaron
