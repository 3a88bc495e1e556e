/*
 * Makes the editor's display and button widgets by id, for the ids that build_widgets does not
 * find in the kit and make_strip_or_curve_widget does not take. Engine state is reached through
 * the model, cast to TheModel; without a synth the widgets are still made, on a null or default
 * source. Each widget is returned as a raw pointer that build_widgets hands to the kit as owned.
 * For an unknown id the result is null, which makes build_widgets add a placeholder.
 */
#include "ui/pages/TheUi.h"

#include "engine/TheVoice.h"
#include "model/TheModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/widgets/CornerResizer.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/displays/MPEWidget.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/widgets/modulation/MouseComponentOverlay.h"
#include "ui/widgets/buttons/RecordToggle.h"
#include "ui/widgets/buttons/ToggleButtons.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/displays/VoiceActivity.h"

namespace tessaron
{

namespace
{
// A null model is fine here: the cast of a null pointer gives null, just as a model of another
// type does.
std::shared_ptr<TheSynth> synth_of (const std::shared_ptr<Model>& model)
{
    auto* the_model = dynamic_cast<TheModel*> (model.get());
    return the_model != nullptr ? the_model->synth : nullptr;
}

/** The voices' published states and the polyphony cap: atomic loads only. */
VoiceActivitySource voices_of (std::shared_ptr<TheSynth> synth)
{
    if (synth == nullptr)
        return {};

    // Each callback holds its own share of the synth, so the synth lives at least as long as the
    // source does.
    VoiceActivitySource source;
    source.voice_count = [synth] { return synth->the_voices.size(); };
    source.voice_state = [synth] (int i) {
        // The index is not checked, so callers keep it below voice_count. An empty slot reads as
        // state 0.
        auto* voice = synth->the_voices[i];
        return voice != nullptr ? voice->state.load (std::memory_order_relaxed) : 0;
    };
    source.polyphony_limit = [synth] { return synth->get_voice_cap(); };
    return source;
}

} // namespace

juce::Component* TheUi::make_display_widget (const juce::String& widget_id)
{
    if (widget_id == "mpe_display")
    {
        // This share ends on return while the widget keeps a plain pointer to the feed, so the
        // model must go on holding the synth.
        auto synth = synth_of (model);
        return new MPEWidget (this, synth != nullptr ? &synth->get_note_feed() : nullptr);
    }

    if (widget_id == "user_message")
    {
        auto* line = new UserMessageWidget (this);
        // Without a processor or a message the widget is still made, just not listening.
        if (plugin_processor != nullptr)
            if (auto message = plugin_processor->get_user_message())
                line->listen_to (*message);
        return line;
    }

    if (widget_id == "voice_indicator")
        return new VoiceActivity (this, voices_of (synth_of (model)));

    if (widget_id == "record_toggle")
        return new RecordToggle (this);

    if (widget_id == "mouse_overlay")
    {
        auto* the_model = dynamic_cast<TheModel*> (model.get());
        return new MouseComponentOverlay (this, the_model != nullptr ? the_model->path_recorder : nullptr);
    }

    if (widget_id == "wt_lock")
        return new SvgToggleButton (this, load_binary_svg ("lock_close_svg"), load_binary_svg ("lock_open_svg"));

    if (widget_id == "wave_drag" || widget_id == "wt_wave_drag")
        return new SvgActionButton (this, load_binary_svg ("wave_drag_svg"));

    if (widget_id == "main_adsr_burger")
        return new SvgActionButton (this, load_binary_svg ("burger_menu_2_svg"));

    if (widget_id == "plugin_logo")
        return new ImageActionButton (this, load_binary_image ("plugin_logo_png"), 0.8f, 0.9f, 1.0f);

    if (widget_id == "phi" || widget_id == "bit8")
    {
        // One picture serves both toggle states, so switching does not change the image itself.
        const auto picture = load_binary_image (widget_id == "phi" ? "phi_png" : "bit8_png");
        return new ImageToggleButton (this, picture, picture, 0.8f, 0.9f, 1.0f);
    }

    if (widget_id == "tooltips")
        return new ToolTipWidget (this, get_settings());

    if (widget_id == "corner_resizer")
        return new CornerResizer (this);

    if (widget_id == "fav_icon")
        return new SvgToggleButton (this, load_binary_svg ("fav_on_svg"), load_binary_svg ("fav_off_svg"));

    return nullptr;
}

} // namespace tessaron
