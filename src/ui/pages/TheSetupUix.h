#pragma once

#include "ui/widgets/uix/UixBase.h"

#include <optional>

namespace tessaron
{

struct TheSetup;

/** The SETUP panel: the instance's synth setup (name, master tune, pitch-bend and glide ranges,
    re-tuning mode), its files in the factory and user setups folders, and the microtuning
    master's state. Every change goes to the setup tree: nothing here is undoable or touches the
    preset's unsaved flag. */
class TheSetupUix : public TheUixBase
{
public:
    TheSetupUix (PluginUi& editor, TheModel& model);
    ~TheSetupUix() override;

    void on_timer() override;
    void link_signals() override;
    void link_widgets() override;
    void sync_widgets() override;

    void update_setup_labels();
    void save_most_recent_setup();
    void update_mts_widgets();

    void on_setup_name_entered (const juce::String& text);
    void show_setup_menu();
    void show_mts_mode_menu();
    void show_pb_range_menu();
    void show_glide_range_menu();
    void show_master_tune_menu();

    /** The file SAVE writes: the setup name made a legal file name, a direct child of the
        folder; none when nothing legal is left of the name. */
    static std::optional<juce::File> setup_file_for (const juce::String& setup_name, const juce::File& folder);

    /** The menu text of a setup file: its name up to the last dot. */
    static juce::String setup_item_text (const juce::File& file);

    /** The number in its shortest general form (440, 2, 0.5). */
    static juce::String short_number (double value);

    /** The mode's name; empty outside 0 .. 2. */
    static juce::String mode_text (int mode);

    /** Characters the name field takes. */
    static constexpr const char* name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";

    static const juce::Array<int>& pb_range_values();
    static const juce::Array<int>& glide_range_values();
    static const juce::Array<int>& master_tune_values();

    /** Ticks until the microtuning widgets are looked at again. */
    int mts_countdown = -1;

    /** What the microtuning widgets show; they are only touched when it changes. */
    struct MtsShown
    {
        bool connected = false;
        int mode = -1;
        juce::String scale_name;
        bool operator== (const MtsShown& other) const
        {
            return connected == other.connected && mode == other.mode && scale_name == other.scale_name;
        }
    };
    MtsShown mts_now();
    std::optional<MtsShown> mts_shown;

private:
    TheSetup& the_setup();
    bool is_mts_connected();
    void show_value_menu (const juce::Array<int>& values, int columns, const juce::String& at_widget, const juce::String& key,
                          const juce::String& log_text);
    void add_setup_section (juce::PopupMenu& menu, const juce::String& header, const juce::File& folder,
                            const juce::File& left_out);
};

} // namespace tessaron
