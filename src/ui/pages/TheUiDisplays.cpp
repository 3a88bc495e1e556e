#include "ui/pages/TheUi.h"

#include "engine/TheVoice.h"
#include "model/TheModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/widgets/CornerResizer.h"
#include "ui/widgets/ActionButtons.h"
#include "ui/widgets/MPEWidget.h"
#include "ui/framework/ResourceImage.h"
#include "ui/widgets/MouseComponentOverlay.h"
#include "ui/widgets/RecordToggle.h"
#include "ui/widgets/TextToggleButton.h"
#include "ui/widgets/ToggleButtons.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/VoiceActivity.h"

namespace tessaron
{

namespace
{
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

        VoiceActivitySource source;
        source.voice_count = [synth] { return synth->the_voices.size(); };
        source.voice_state = [synth] (int i)
        {
            auto* voice = synth->the_voices[i];
            return voice != nullptr ? voice->state.load (std::memory_order_relaxed) : 0;
        };
        source.polyphony_limit = [synth] { return synth->get_voice_cap(); };
        return source;
    }

    /** The symbol of the drag sources: an arrow down onto a bar. */
    std::shared_ptr<juce::Drawable> drag_symbol()
    {
        juce::Path arrow;
        arrow.addRectangle (4.0f, 0.0f, 2.0f, 6.0f);
        arrow.addTriangle (1.0f, 6.0f, 9.0f, 6.0f, 5.0f, 9.0f);
        arrow.addRectangle (0.0f, 9.5f, 10.0f, 0.5f);
        auto drawable = std::make_shared<juce::DrawablePath>();
        drawable->setPath (arrow);
        drawable->setFill (juce::Colours::white);
        return drawable;
    }
} // namespace

juce::Component* TheUi::make_display_widget (const juce::String& widget_id)
{
    if (widget_id == "mpe_display")
    {
        auto synth = synth_of (model);
        return new MPEWidget (this, synth != nullptr ? &synth->get_note_feed() : nullptr);
    }

    if (widget_id == "user_message")
    {
        auto* line = new UserMessageWidget (this);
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
    {
        auto* lock = new TextToggleButton (this);
        lock->text = "LOCK";
        lock->update_text();
        return lock;
    }

    if (widget_id == "wave_drag" || widget_id == "wt_wave_drag")
        return new SvgActionButton (this, drag_symbol());

    if (widget_id == "tooltips")
        return new ToolTipWidget (this, get_settings());

    if (widget_id == "corner_resizer")
        return new CornerResizer (this);

    if (widget_id == "fav_icon")
        return new SvgToggleButton (this, load_binary_svg ("fav_on_svg"), load_binary_svg ("fav_off_svg"));

    return nullptr;
}

} // namespace tessaron
