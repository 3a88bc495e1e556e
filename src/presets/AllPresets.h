#pragma once

#include "foundation/signals/Signal.h"
#include "presets/FileObserver.h"
#include "presets/PresetInfo.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tessaron
{

/** Every valid preset below the user, factory and pack folders, read once when made and then
    kept current from the file events of its own folder observer (on the message thread). */
class AllPresets : public Receiver
{
public:
    /** Scans the roots that exist now; the flag is the owner's closing flag, handed to the
        observer. */
    explicit AllPresets (const std::atomic<bool>* closing_flag, int pause_ms = FolderObserver::default_pause_ms);
    ~AllPresets() override;

    const juce::Array<PresetInfo>& get_presets() const noexcept { return presets; }

    /** Emitted on the message thread after a change of the list: once per observer pass however
        many files it brought, and once per direct call of the file handlers below. */
    Signal<> on_change { "AllPresets::on_change" };

    void on_file_added (const juce::File& file);
    void on_file_removed (const juce::File& file);
    void on_file_changed (const juce::File& file);

private:
    void start_observing (int pause_ms);
    void scan_all();
    /** Of the listed entry of the file, or -1. Paths compare as the platform's file names do. */
    int index_of (const juce::File& file) const;
    /** Each true when the list changed. A listed file that no longer reads leaves the list. */
    bool take (const juce::File& file);
    bool drop (const juce::File& file);

    bool changed_in_pass = false;

    juce::Array<PresetInfo> presets;
    std::shared_ptr<FolderObserver> observer;
    std::vector<PresetRoot> roots;
    const std::atomic<bool>* closing_flag;
};

} // namespace tessaron
