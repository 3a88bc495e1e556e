#include "foundation/files/DataFolders.h"

#include "foundation/app/ProductInfo.h"
#include "foundation/files/SystemFolders.h"
#include "foundation/app/TheLog.h"

namespace tessaron
{

namespace
{
// The factory folder holding the designer's own presets, "RANDOM ROLLER" among them.
constexpr const char* random_roller_designer_folder = "Quorvale Sound Design";

juce::File product_folder_under (const juce::File& root)
{
    return root.getChildFile (maker_name).getChildFile (product_name);
}

// Callers may write into the result at once; a folder that cannot be made shows up as a
// failure of their own write, so the result of the creation is not looked at.
juce::File ensure_folder (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}
} // namespace

juce::File get_factory_data_dir()
{
    const auto folder = product_folder_under (platform::shared_data_root());

    // An existing file of that name is left alone: only an empty place is filled.
    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File get_user_data_dir()
{
    return product_folder_under (platform::user_data_root());
}

juce::File get_factory_presets_dir()
{
    return get_factory_data_dir().getChildFile ("FACTORY");
}
juce::File get_user_presets_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("USER PRESETS"));
}
juce::File get_packs_dir()
{
    return ensure_folder (get_factory_data_dir().getChildFile ("PACKS"));
}
juce::File get_resonators_dir()
{
    return ensure_folder (get_factory_data_dir().getChildFile ("RESONATORS"));
}
juce::File get_factory_section_presets_dir()
{
    return ensure_folder (get_factory_data_dir().getChildFile ("SECTION_PRESETS"));
}
juce::File get_user_section_presets_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("SECTION_PRESETS"));
}
juce::File get_factory_sub_presets_file()
{
    return get_factory_data_dir().getChildFile ("factory_sub_presets.txt");
}
juce::File get_user_sub_presets_file()
{
    return get_user_data_dir().getChildFile ("user_sub_presets.txt");
}
juce::File get_collections_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("Collections"));
}
juce::File get_factory_setups_dir()
{
    return ensure_folder (get_factory_data_dir().getChildFile ("setups"));
}
juce::File get_user_setups_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("setups"));
}
juce::File get_most_recent_setup_file()
{
    return get_user_setups_dir().getChildFile ("MOST RECENT.synsetup");
}
juce::File get_rendered_wavs_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("RENDERED WAVS"));
}
juce::File get_rendered_wavetables_dir()
{
    return ensure_folder (get_user_data_dir().getChildFile ("RENDERED WAVETABLES"));
}
juce::File get_downloads_dir()
{
    return platform::downloads_folder();
}

juce::File get_factory_init_preset_file()
{
    return get_factory_presets_dir().getChildFile (juce::String ("INIT") + preset_file_extension);
}

juce::File get_random_roller_preset_file()
{
    return get_factory_presets_dir()
        .getChildFile (random_roller_designer_folder)
        .getChildFile (juce::String ("RANDOM ROLLER") + preset_file_extension);
}

juce::File get_wavetables_dir()
{
    const auto folder = get_factory_data_dir().getChildFile ("WAVETABLES");

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        // Whatever stands in the way may be the user's own: it is left where it is.
        log_static_error ("Can't make the wavetable folder " + folder.getFullPathName()
                          + (folder.exists() ? " - a file of that name is in the way" : ""));
        return {};
    }

    return folder;
}

juce::File get_factory_block_presets_file (const juce::String& name)
{
    return ensure_folder (get_factory_data_dir().getChildFile ("BLOCK_PRESETS")).getChildFile (name + ".bps");
}

juce::File get_user_block_presets_file (const juce::String& name)
{
    return ensure_folder (get_user_data_dir().getChildFile ("BLOCK_PRESETS")).getChildFile (name + ".bps");
}

juce::File get_usage_stats_file()
{
    const auto file = get_user_data_dir().getChildFile ("use_stats.txt");

    if (! file.existsAsFile())
        file.create();

    return file;
}

juce::String get_product_url()
{
    return product_web_address() + "plugins/" + juce::String (product_name).toLowerCase();
}

} // namespace tessaron
