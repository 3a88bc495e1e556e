// Which host parameter the shipped layout text gives a widget, and in which kit: a sound
// parameter that no widget reaches can only be changed through the host.

#include "ui/framework/kit/KitTestSupport.h"

#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"

#include <cstring>
#include <map>
#include <regex>

namespace tessaron
{
namespace
{

using test::KitFixture;

/** How a parameter that the text does not bind by its id reaches the user. */
struct Placement
{
    const char* param;
    const char* kit;
    const char* how;
};

/** Parameters reached through widgets the code binds, not through a sync target of the text. */
const Placement bound_by_code[] = {
    { "fil_notch_cutoff", "plugin_ui", "the filter page rebinds fil_cut_cutoff to it in NOTCH mode" },
    { "seq_mod_size_transpose", "sequencer_widget", "sequencer_step_size_pitch, made by the editor" },
    { "seq_mod_size_probability", "sequencer_widget", "sequencer_step_size_probability, made by the editor" },
    { "seq_mod_size_velocity", "sequencer_widget", "sequencer_step_size_velocity, made by the editor" },
    { "seq_mod_size_duration", "sequencer_widget", "sequencer_step_size_duration, made by the editor" },
    { "vibe_on", "plugin_ui", "a press on vibe_dial or vibe_mode switches it on" },
    { "o2_on", "plugin_ui", "a press on a second-oscillator control switches it on" },
};

/** Parameters that no page places: reachable through the host (and presets) only. */
const Placement host_only[] = {
    { "master_gain", "", "master section, no page" },
    { "minus_6db", "", "master section, no page" },
    { "limiter_on", "", "master section, no page" },
    { "out_comp", "", "master section, no page" },
    { "out_ott", "", "master section, no page" },
    { "osc_gain", "", "oscillator, no page" },
    { "osc_on", "", "oscillator, no page" },
    { "osc_tune", "", "oscillator, no page" },
    { "osc_pan", "", "oscillator, no page" },
    { "bite_on", "", "oscillator, no page" },
    { "phat_on", "", "oscillator, no page" },
    { "wt_blur", "", "read by the visualizers, no page" },
    { "wt_contrast", "", "read by the visualizers, no page" },
    { "fx_wet", "", "effect strip, no page" },
    { "exp1_on", "", "modulation-shaping strip, no page" },
    { "exp2_on", "", "modulation-shaping strip, no page" },
    { "exp3_on", "", "modulation-shaping strip, no page" },
    { "z00_main_adsr_amt", "", "main envelope: its page shows times and shapes only" },
    { "scan_y", "", "moved by the path player and recorder" },
    { "smooth_x", "", "scan position, no page" },
};

struct ShippedLayoutBindings : KitFixture
{
    /** Every sync target of the text with the kits whose definitions hold it. A "$" in a target
        stands for the source slot the page binds it to. */
    std::map<juce::String, juce::StringArray> sync_targets()
    {
        std::map<juce::String, juce::StringArray> targets;
        juce::String kit;
        for (const auto& line : reader().lines)
        {
            const auto& t = line.tokens;
            if (t[0] == "_" && t[1] == "NL")
                kit = t[3];
            for (int i = 1; i + 2 < t.size(); ++i)
                if (t[i] == "sync_to" && t[i + 1] == "=")
                    targets[t[i + 2].unquoted()].addIfNotAlreadyThere (kit);
        }
        return targets;
    }

    /** The kits whose widgets the text binds to the parameter. */
    juce::StringArray kits_binding (const juce::String& id)
    {
        juce::StringArray kits;
        for (const auto& [target, in] : targets)
        {
            if (target == id || (target.contains ("$") && std::regex_match (id.toStdString(), slot_pattern (target))))
                for (const auto& k : in)
                    kits.addIfNotAlreadyThere (k);
        }
        return kits;
    }

    static std::regex slot_pattern (const juce::String& target)
    {
        std::string escaped;
        for (auto c : target.toStdString())
            escaped += c == '$' ? std::string ("[0-9]+") : std::string (std::strchr (".^+*?()[]{}|\\", c) ? "\\" : "") + c;
        return std::regex (escaped);
    }

    /** The host parameters that a page places: all but the parameters of the blocks, which the
        module widgets bind when a block is shown. */
    juce::StringArray page_parameters()
    {
        juce::StringArray ids;
        auto& registry = *instance.model->param_registry;
        for (const auto& id : registry.get_host_param_ids())
            if (registry.get_param (id)->def.owner.isEmpty())
                ids.add (id);
        return ids;
    }

    TheProcessor instance;
    std::map<juce::String, juce::StringArray> targets = sync_targets();
};

TEST_F (ShippedLayoutBindings, EveryParameterAPagePlacesHasAWidgetAndTheRestAreListed)
{
    std::map<juce::String, const Placement*> listed;
    for (const auto& p : bound_by_code)
        listed[p.param] = &p;
    for (const auto& p : host_only)
        listed[p.param] = &p;

    const auto ids = page_parameters();
    ASSERT_FALSE (ids.isEmpty());

    for (const auto& id : ids)
    {
        const auto kits = kits_binding (id);
        const auto it = listed.find (id);

        if (it == listed.end())
            EXPECT_FALSE (kits.isEmpty()) << id << " has no widget in the shipped layout and is not listed";
        else if (juce::String (it->second->kit).isEmpty())
            EXPECT_TRUE (kits.isEmpty()) << id << " is listed as host only but the kits " << kits.joinIntoString (", ")
                                         << " bind it";
        else
            EXPECT_TRUE (kits.isEmpty()) << id << " is bound by the text now; drop it from the code-bound list";
    }

    // Every listed id is a host parameter of a page.
    for (const auto& [id, placement] : listed)
        EXPECT_TRUE (ids.contains (id)) << id << ": " << placement->how;
}

TEST_F (ShippedLayoutBindings, TheScanAndScaleSectionsAreBoundInTheEditorsKit)
{
    auto& registry = *instance.model->param_registry;

    for (const auto& group : { "SCAN", "Scale" })
    {
        const auto ids = registry.get_param_ids_in_group (group);
        EXPECT_FALSE (ids.isEmpty()) << group;

        for (const auto& id : ids)
            EXPECT_EQ (kits_binding (id), juce::StringArray ("plugin_ui")) << group << ": " << id;
    }
}

// A button without an id is one no page can connect: it shows and does nothing.
TEST_F (ShippedLayoutBindings, EveryButtonOfTheTextHasAnIdAPageCanConnect)
{
    const juce::StringArray button_kinds { "Burger",   "Power",   "SqrPowerBtn", "RoundedBtn",    "RemoveBtn",
                                           "PauseBtn", "PrevBtn", "NextBtn",     "PointBtn",      "CircleBtn",
                                           "Gear",     "Refresh", "Reload",      "Reset",         "Dice",
                                           "Next",     "Prev",    "Link",        "TextActionBtn", "TextButton" };
    juce::String kit;
    for (const auto& line : reader().lines)
    {
        const auto& t = line.tokens;
        if (t[0] == "_" && t[1] == "NL")
            kit = t[3];
        if (button_kinds.contains (t[1]))
        {
            EXPECT_TRUE (t[2] == "=" && t[3].isNotEmpty()) << kit << ", line " << line.line << ": " << line.text;
        }
    }
}


/** The plain 0 .. 1 parameters that the synthesiser reads as on above a half: switches, though
    their definitions carry no choices. The two-choice OFF / ON parameters are switches too. */
const char* const plain_switches[] = {
    "mono_mode", "porta_mode", "scale_$", "cfo$_SYNC", "cfo$_POLY", "cfo$_RETRIG", "cfo$_LOOPS", "cfo$_BIPOLAR", "z11_$",
};

/** The widget kinds of the text that show two states and flip between them on a press. */
const juce::StringArray switch_kinds { "TextButton", "Power",    "SqrPowerBtn", "PointBtn", "CircleBtn",
                                       "Link",       "PauseBtn", "bit8",        "phi" };

// A switch drawn as a dial turns by dragging and sits anywhere between off and on; a choice drawn
// as a dial hides its items. Every widget of the text bound to a page's switch flips on a press,
// and every one bound to a choice shows its items, or its item's text, or for two flips between them.
TEST_F (ShippedLayoutBindings, EverySwitchIsDrawnAsASwitchAndEveryChoiceAsAChoice)
{
    auto& registry = *instance.model->param_registry;
    const auto is_switch = [&] (const juce::String& id) {
        const auto& def = registry.get_param (id)->def;
        if (def.choices == juce::StringArray ("OFF", "ON"))
            return true;
        for (const auto* pattern : plain_switches)
            if (std::regex_match (id.toStdString(), slot_pattern (pattern)))
                return ! def.is_choice() && def.min == 0.0f && def.max == 1.0f;
        return false;
    };

    int switches = 0, choices = 0;
    juce::String kit;
    for (const auto& line : reader().lines)
    {
        const auto& t = line.tokens;
        if (t[0] == "_" && t[1] == "NL")
            kit = t[3];
        for (int i = 1; i + 2 < t.size(); ++i)
        {
            if (t[i] != "sync_to" || t[i + 1] != "=")
                continue;
            const auto target = t[i + 2].unquoted();
            for (const auto& id : page_parameters())
            {
                if (id != target && ! (target.contains ("$") && std::regex_match (id.toStdString(), slot_pattern (target))))
                    continue;
                const auto& def = registry.get_param (id)->def;
                const auto where = kit + ", line " + juce::String (line.line) + ": " + line.text.trim();
                if (is_switch (id))
                {
                    ++switches;
                    EXPECT_TRUE (switch_kinds.contains (t[1])) << id << " is a switch drawn as " << t[1] << " (" << where << ")";
                }
                else if (def.is_choice())
                {
                    ++choices;
                    // The value-text style shows the item's text in place of a knob.
                    const bool shows_item_text = t[1] == "Slider" && line.text.contains ("style=\"tuning\"");
                    EXPECT_TRUE (t[1] == "Choice" || shows_item_text
                                 || (def.get_num_choices() == 2 && switch_kinds.contains (t[1])))
                        << id << " is a choice of " << def.get_num_choices() << " drawn as " << t[1] << " (" << where << ")";
                }
                break;
            }
        }
    }
    // The text was read: it binds both kinds.
    EXPECT_GT (switches, 0);
    EXPECT_GT (choices, 0);
}

} // namespace
} // namespace tessaron
