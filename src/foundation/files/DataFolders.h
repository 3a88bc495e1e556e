#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The preset file extension, with its dot. */
inline constexpr const char* preset_file_extension = ".tessaron";

/** The factory folder, shared by every user; made when nothing stands at its path. */
juce::File get_factory_data_dir();
/** The user's folder; never made here (the functions below make what they need). */
juce::File get_user_data_dir();

juce::File get_factory_presets_dir();
juce::File get_user_presets_dir();
juce::File get_factory_init_preset_file();
juce::File get_random_roller_preset_file();
juce::File get_packs_dir();
/** The factory "WAVETABLES" folder, made when missing; an empty File (and a logged line) when it
    cannot be made. Nothing standing at its place is ever removed. */
juce::File get_wavetables_dir();
juce::File get_resonators_dir();
juce::File get_factory_block_presets_file (const juce::String& name);
juce::File get_user_block_presets_file (const juce::String& name);
juce::File get_factory_section_presets_dir();
juce::File get_user_section_presets_dir();
juce::File get_factory_sub_presets_file();
juce::File get_user_sub_presets_file();
juce::File get_collections_dir();
juce::File get_factory_setups_dir();
juce::File get_user_setups_dir();
juce::File get_most_recent_setup_file();
juce::File get_rendered_wavs_dir();
juce::File get_rendered_wavetables_dir();
/** "use_stats.txt" in the user folder; an empty file is made when none exists. */
juce::File get_usage_stats_file();
juce::File get_downloads_dir();

/** The product's page on the maker's site. */
juce::String get_product_url();

} // namespace tessaron
