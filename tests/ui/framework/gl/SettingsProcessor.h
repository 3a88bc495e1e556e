#pragma once

#include "foundation/files/Settings.h"
#include "model/ModelHost.h"
#include "support/SilentProcessor.h"
#include "support/TempFolder.h"

#include <memory>

namespace tessaron::test
{

/** A silent processor that is an instrument frame as far as the editor asks: its instance number
    and its global settings (a file of the test's own). */
struct SettingsProcessor : SilentProcessor, ModelHost
{
    explicit SettingsProcessor (bool disable_open_gl)
    {
        juce::PropertiesFile::Options options;
        settings = std::make_unique<juce::PropertiesFile> (folder / "settings.xml", options);
        settings->setValue (setting_keys::disable_open_gl, disable_open_gl);
    }

    juce::AudioProcessor& get_audio_processor() override { return *this; }
    VoskUndoManager* get_undo_manager() const override { return nullptr; }
    int get_instance() const override { return 7; }
    int get_sub_block_size() const override { return 32; }
    int get_num_voices() const override { return 1; }
    int get_open_editor_count() const override { return 0; }
    std::shared_ptr<Playhead> get_playhead() const override { return {}; }
    std::shared_ptr<UserMessage> get_user_message() const override { return {}; }
    juce::PropertiesFile* get_settings() const override { return settings.get(); }
    void set_latency_samples (int) override {}

    TempFolder folder;
    std::unique_ptr<juce::PropertiesFile> settings;
};

} // namespace tessaron::test
