/*
 * Four audio effect blocks, a granular effect, a stereo delay, a dual delay and a grid of
 * micro-loopers, wrap DSP engines for a modular plugin and describe themselves to its catalogue. A
 * catalogue entry carries the parameter table and a maker; create_engine() then builds the engine,
 * prepare() gives it a sample rate, and process() turns modulated parameters into engine settings
 * before rendering in place. The position of a parameter in its table is the index used everywhere
 * else, in bindings, process() and panel ids. The two delays also own BpmSync objects, which
 * supply the delay time for process() and the rate text for tooltips. Their build_panel() collects
 * display functions once, and the panel's refresh callback runs them later.
 */
#include "blocks/DelayBlocks.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
    // The position is the stored choice, so index 1 means ON and the tests against 0.5 on the
    // normalised value tell the two apart.
    const juce::StringArray off_on_choices { "OFF", "ON" };

    // Gives BpmSync something to call in every case: without a model, or with a model that has no
    // tempo function, the tempo is a constant 120 BPM.
    BpmSync::HostTempo host_tempo_of (const std::shared_ptr<BlockContext>& model)
    {
        if (model != nullptr && model->host_tempo != nullptr)
            return model->host_tempo;

        return [] { return 120.0; };
    }

    /** The tempo-synced delay in milliseconds, clamped as the delay blocks clamp it. */
    float delay_ms_of (const BpmSync& sync, int voice) noexcept
    {
        const double hz = sync.get_hz (voice);
        // A rate of zero or below has no period, so it becomes one hour and falls to the upper
        // clamp. For example, 4 Hz gives 250 ms, 0.1 Hz gives 10000 ms and is cut to 5000, and 400
        // Hz gives 2.5 ms and is raised to 5.
        const double ms = hz > 0.0 ? 1000.0 / hz : 3600000.0;
        const float t = (float) ms;
        return t < 5.0f ? 5.0f : std::min (t, 5000.0f);
    }

    /** The tempo controls of a delay panel: with the tempo tabs, a slider for its own tempo and a
        press on the host tempo that leaves the sync; else a press on the tempo opens the menu of
        tempos. */
    void build_tempo_controls (BlockPanel& panel, std::shared_ptr<PluginParam> sync, std::shared_ptr<PluginParam> bpm)
    {
        if (sync == nullptr || bpm == nullptr)
            return;

        // The two layouts are exclusive: once the tabs are found, the function returns before the
        // menu handlers below are attached. Each widget is looked up first, so a panel may leave
        // some of them out.
        if (panel.has_tabbed_layout ("bpm_detail_tabs"))
        {
            if (panel.has_widget ("bpm_bdt_sld"))
                panel.link_syncable_source ("bpm_bdt_sld", bpm);

            for (const juce::String id : { "bpm_bdt_txt", "bpm_bdt" })
                if (panel.has_widget (id))
                    panel.on_mouse_down (id, [&panel, sync]
                    {
                        // Writes only while sync is on, so a press on the tempo of an unsynced
                        // delay changes nothing. The handler shares ownership of the parameter but
                        // holds the panel by reference, so it must not be called after the panel
                        // is gone.
                        if (sync->get_value01() > 0.5f)
                            panel.set_param_normalized (sync->def.id, 0.0f);
                    });
            return;
        }

        for (const juce::String id : { "bpm", "bpm_value" })
            if (panel.has_widget (id))
                panel.on_mouse_down (id, [&panel, id, sync_id = sync->def.id, bpm_id = bpm->def.id]
                {
                    panel.show_bpm_menu (id, sync_id, bpm_id, "change bpm");
                });
    }

    /** The tempo display of a delay panel, and the tempo tabs' page while synced. */
    std::function<void()> tempo_display (BlockPanel& panel, const PluginParam& sync, const PluginParam& bpm, float& cache)
    {
        const bool tabs = panel.has_tabbed_layout ("bpm_detail_tabs");
        return panel.tempo_display (sync.def.id, bpm.def.id, tabs ? "bpm_bdt" : "bpm_value", tabs ? "bpm_detail_tabs" : "",
                                    cache);
    }

    // A display stays empty when its parameter was missing while the panel was built, and calling
    // an empty std::function throws.
    void run (const std::function<void()>& display)
    {
        if (display)
            display();
    }

    // The caller keeps `shown` between refreshes, so the panel is touched only when the text
    // differs. build_panel() clears it, which makes the first non-empty text reach a newly built
    // panel.
    void refresh_tooltip (BlockPanel& panel, const juce::String& id, const juce::String& text, juce::String& shown)
    {
        if (text != shown)
        {
            shown = text;
            panel.set_tooltip (id, text);
            // The rate changes while its dial is held: the tooltip line follows it.
            panel.refresh_tooltip();
        }
    }

    /** Whether every parameter a block reads exists (outside a model none does). */
    bool all_present (const BlockWithParams& block)
    {
        return std::all_of (block.params.begin(), block.params.end(), [] (auto& p) { return p != nullptr; });
    }

    // Stores a pointer to the static table and a maker for the type, so filling the catalogue
    // constructs no block. `switches` names those ids of the table that are switches, in table
    // order.
    template <typename Block>
    BlockTypeEntry entry_of (const char* display, const char* short_name, const char* type_id, const char* description,
                             juce::StringArray switches)
    {
        BlockTypeEntry e;
        e.display_name = display;
        e.short_name = short_name;
        e.type_id = type_id;
        e.description = description;
        e.param_defs = &Block::param_table;
        e.switch_list = std::move (switches);
        e.make = BlockTypeEntry::maker_of<Block>();
        return e;
    }

    // The default is a position from 0 to 1, which for this range equals the value itself.
    ParamSpec unit_knob (const char* id, const char* short_name, const char* name, float default01, const char* description)
    {
        return ParamSpec (id, short_name, name).with_range (0.0f, 1.0f, 0.0f).with_default (default01).with_description (description);
    }

    ParamSpec rate_knob (const char* id, const char* short_name, const char* name, float default01, const char* description)
    {
        return ParamSpec (id, short_name, name)
            .with_range (0.25f, 48.0f, 0.0f)
            .with_centre (4.0f)
            .centered()
            .with_default (default01)
            .with_description (description);
    }

    // The default is a normalised position: 20 + 0.263158 * 380 gives 120 BPM, the same tempo that
    // host_tempo_of() falls back to.
    ParamSpec bpm_knob()
    {
        return ParamSpec ("Bpm", "BPM", "BPM").with_range (20.0f, 400.0f, 0.0f).with_default (0.263158f);
    }

    ParamSpec switch_of (const char* id, const char* short_name, const char* name, const juce::StringArray& choices,
                         int index, const char* description)
    {
        return ParamSpec (id, short_name, name).with_choices (choices, index).with_description (description);
    }
} // namespace

//==============================================================================
FxGrainsBlock::FxGrainsBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

FxGrainsBlock::~FxGrainsBlock()
{
    engine.reset();
    holder.reset();
    Receiver::disconnect();
}

ParamSpecList FxGrainsBlock::param_table()
{
    // Indices used below: Glitter 0, Detune 1, Jit 2, Calm 3, Wet 4. Moving an entry means
    // changing create_engine() and process() too.
    return { ParamSpec ("Glitter", "GLITT", "Glitter")
                 .with_range (-2.0f, 2.0f, 0.0f)
                 .centered()
                 .with_description ("The probability of playing grains one octave higher or lower."),
             unit_knob ("Detune", "TUNE", "Detune", 0.1f, "The maximal amount of detuning the grains."),
             unit_knob ("Jit", "JIT", "Jit", 0.5f, "The irregularity of grain generation."),
             unit_knob ("Calm", "CALM", "Calm", 0.5f, "Low values create restless grains, higher values generate calmer grains."),
             unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the GRAIN effect.") };
}

BlockTypeEntry FxGrainsBlock::catalogue_entry()
{
    return entry_of<FxGrainsBlock> ("GRAINS", "GRAINS", "GrainFx", "This is a granular effect.", {});
}

// Splits the -2 to 2 travel into three zones with pitches -12, 0 and 12. The second result is
// signed: -1.5 gives -12 with 0.5, 0.5 gives 0 with 0.5, and 1.5 gives 12 with -0.5. The edges
// belong to the zone above them, so -1 is already in the middle zone and 1 in the upper one, and
// there the value drops from almost 1 to -1. Nothing is clamped here; the parameter's range keeps
// the result within -1 to 1.
void FxGrainsBlock::glitter_to_pitch (float g, float& pitch, float& probability) noexcept
{
    if (g < -1.0f)
    {
        pitch = -12.0f;
        probability = g + 2.0f;
    }
    else if (g < 1.0f)
    {
        pitch = 0.0f;
        probability = g;
    }
    else
    {
        pitch = 12.0f;
        probability = g - 2.0f;
    }
}

// Makes the engine and the holder around it together, so code that finds a holder may rely on an
// engine. Wet and the on parameter are bound to the holder here, which is why process() does not
// read them.
void FxGrainsBlock::create_engine()
{
    engine = std::make_shared<GrainFx> (20, 10.0f);
    holder = std::make_shared<FxHolder> (engine);

    if (num_smoothed > 4)
        holder->connections->bind_param (&holder->params->wet, get_param_shared (4));

    holder->connections->bind_param (&holder->params->on, on_param);
    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);

    // When a sample rate is already known, the new holder is prepared at once; otherwise that is
    // left to prepare().
    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

void FxGrainsBlock::release_buffers()
{
    if (holder != nullptr)
        remake_engine_unprepared();
}

// Goes further than request_clear(): besides asking the holder for a reset, it clears the rings of
// the grain engine directly.
void FxGrainsBlock::reset()
{
    if (auto h = holder)
    {
        h->request_reset();
        engine->impl->clear_rings();
    }
}

void FxGrainsBlock::prepare (double rate)
{
    if (auto h = holder)
        h->prepare (rate);
}

void FxGrainsBlock::request_clear()
{
    if (auto h = holder)
        h->request_reset();
}

void FxGrainsBlock::process (StereoBuffer& buffer, int n)
{
    // The local copies keep both objects alive until the call ends, even if the members let go of
    // them in the meantime.
    auto h = holder;
    auto e = engine;

    // Returning here leaves the buffer as it came in, so the sound passes through unprocessed.
    if (h == nullptr || e == nullptr || num_smoothed < 5 || ! all_present (*this))
        return;

    const float g = get_modulated_param (0);
    const float d = get_modulated_param (1);
    const float j = get_modulated_param (2);
    const float c = get_modulated_param (3);

    float pitch = 0.0f, probability = 0.0f;
    glitter_to_pitch (g, pitch, probability);

    // Calm raises both overlap and length, from 2 and 0.02 at zero to 12 and 9.02 at one. Length
    // and jitter follow a cube, which leaves the lower part of each dial for fine changes: at 0.5,
    // overlap is 7, length 1.145 and jitter 0.375 out of 3.
    const float overlap = 10.0f * c + 2.0f;
    const float length = 9.0f * c * c * c + 0.02f;
    const float jitter = 3.0f * j * j * j;
    e->set_params (overlap, length, jitter, pitch, probability, d, 1.0f, 0.0f);
    h->process_replacing (buffer, n);
}

//==============================================================================
FxDelayBlock::FxDelayBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

FxDelayBlock::~FxDelayBlock()
{
    sync.reset();
    holder.reset();
    engine.reset();
    Receiver::disconnect();
}

ParamSpecList FxDelayBlock::param_table()
{
    // Indices used below: Rate 0, Low 1, High 2, Feedback 3, Wet 4, Bpm 5, and among the switches
    // PingPong 0, Sync 1, PiPoSym 2. The panel ids count the same way, so "p_0" is Rate and "s_2"
    // is PiPoSym.
    return { rate_knob ("Rate", "RATE", "Rate", 0.5f, "The rate of the DELAY effect."),
             ParamSpec ("Low", "LOWS", "Lows")
                 .with_range (20.0f, 1000.0f, 0.0f)
                 .with_centre (150.0f)
                 .with_default (1.0f)
                 .with_description ("Determines how much of the low-end range is passed into the feedback path."),
             ParamSpec ("High", "HIGHS", "Highs")
                 .with_range (500.0f, 20000.0f, 0.0f)
                 .with_centre (1500.0f)
                 .with_default (1.0f)
                 .with_description ("Determines how much of the mids and highs are passed into the feedback path."),
             unit_knob ("Feedback", "FB", "FB", 0.2f, "The amount of signal that gets feed from the output into the input."),
             unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the DELAY effect."),
             bpm_knob(),
             switch_of ("PingPong", "PIPO", "PingPong", off_on_choices, 0, "Activate / Deactivate the ping-pong mode."),
             switch_of ("Sync", "SYNC", "Sync", off_on_choices, 1, "Choose if the tempo should be syned to the DAW tempo."),
             switch_of ("PiPoSym", "SYM", "Pipo Sym", off_on_choices, 0, "Balances the ping-pong delays in the stereo field.")
                 .with_extra_text ("z09") };
}

BlockTypeEntry FxDelayBlock::catalogue_entry()
{
    return entry_of<FxDelayBlock> ("DELAY", "DELAY", "DelayFx", "This is a stereo DELAY effect.",
                                   { "PingPong", "Sync", "PiPoSym" });
}

void FxDelayBlock::create_engine()
{
    // With too few parameters nothing is made. Past this point sync, engine and holder all exist,
    // so the other methods test only the holder before using the three.
    if (num_smoothed < 6 || num_switches < 3)
        return;

    sync = std::make_shared<BpmSync> (get_param_shared (5), get_param_shared (0), get_switch_param (1), host_tempo_of (model));
    engine = std::make_shared<StereoDelay2> (5000);
    holder = std::make_shared<FxHolder> (engine);

    // Parameters that the engine can take as they are get bound here. Low and the delay time are
    // missing because they need converting, which process() does for each buffer.
    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, get_param_shared (4));
    c.bind_param (&holder->params->on, on_param);
    c.bind_param (&engine->feedback, get_param_shared (3));
    c.bind_param (&engine->ping_pong, get_switch_param (0));
    c.bind_param (&engine->ping_pong_sym, get_switch_param (2));
    c.bind_param (&engine->lowpass_hz, get_param_shared (2));
    holder->set_silence_tail (6.0);
    holder->set_output_flush (1.0e-7f);
}

void FxDelayBlock::reset()
{
    if (holder != nullptr)
        holder->request_reset();
}

void FxDelayBlock::prepare (double rate)
{
    if (holder == nullptr)
        return;

    holder->prepare (rate);
    // The sync needs the rate as well as the holder, since process() takes the delay time from it.
    sync->set_sample_rate (rate);
}

void FxDelayBlock::process (StereoBuffer& buffer, int n)
{
    if (holder == nullptr || ! all_present (*this))
        return;

    const float low = get_modulated_param (1);
    // "Lows" runs backwards: its top lets everything down to 20 Hz into the feedback.
    engine->highpass_hz = 1000.0f - low + 20.0f;
    // Both engine settings must be written before the holder renders, or this buffer would use the
    // previous ones.
    engine->delay_ms = delay_ms_of (*sync, voice);
    holder->process_replacing (buffer, n);
}

void FxDelayBlock::release_buffers()
{
    if (holder == nullptr)
        return;

    // The engine and holder objects stay, and with them the bindings made in create_engine(); only
    // the buffers are given up.
    engine->release_buffers();
    // Prepared anew, at whatever rate, when the block is placed again.
    holder->sample_rate = -1.0;
}

void FxDelayBlock::on_user_added()
{
    // A freshly added module starts symmetric; a stored one keeps its value.
    if (auto p = num_switches > 2 ? get_switch_param (2) : nullptr)
    {
        // Selects the second choice by its normalised position: two choices give 1 / 1 = 1, three
        // would give 0.5. The lower limit of 2 keeps the divisor from reaching zero when the list
        // is shorter.
        const int choices = juce::jmax (2, p->def.choices.size());
        p->value->begin_gesture();
        p->value->set_value01_now (1.0f / (float) (choices - 1));
        p->value->end_gesture();
    }
}

void FxDelayBlock::build_panel (BlockPanel& panel)
{
    // Forgets what an earlier panel displayed. A rate or tempo cannot be -1, as their ranges start
    // at 0.25 and 20, so the cached values match no real one.
    rate_cache = tempo_cache = -1.0f;
    tooltip_shown.clear();

    // Without the full set of parameters the panel gets its general controls only, with no
    // displays or tempo handlers that would index missing entries.
    if (num_smoothed < 6 || num_switches < 3)
        return build_block_panel (panel, module_id, "DELAY");

    build_tempo_controls (panel, get_switch_param (1), get_param_shared (5));

    if (panel.has_widget ("rate_label"))
        panel.on_mouse_down ("rate_label", [&panel] { panel.show_sync_rate_menu ("rate_label", "p_0", "set delay rate"); });

    DelayPanelDisplays shown;
    if (auto sync_param = get_switch_param (1); sync_param != nullptr && params[5] != nullptr)
        shown.tempo = tempo_display (panel, *sync_param, get_param (5), tempo_cache);
    shown.rate = panel.rate_display ("p_0", "rate_label", rate_cache);
    if (panel.has_widget ("s_2"))
        shown.grey_symmetry = panel.grey_out_switch ("s_2");

    // The displays are copied into the callback, but the block and the panel are held by pointer
    // and reference, so both must outlive the last refresh.
    panel.set_refresh ([this, &panel, shown] { refresh_panel (panel, shown); });
    // These widgets have press handlers of their own from above, and they are named as such before
    // the general controls are built.
    panel.add_self_handled_ids ({ "rate_label", "bpm", "bpm_value" });
    build_block_panel (panel, module_id, "DELAY");
}

void FxDelayBlock::refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown)
{
    auto sync_param = get_switch_param (1);
    auto ping_pong = get_switch_param (0);

    if (sync_param == nullptr || ping_pong == nullptr || params[5] == nullptr)
        return;

    run (shown.tempo);
    run (shown.rate);
    refresh_tooltip (panel, "p_0", describe_rate(), tooltip_shown);

    // Symmetry concerns the ping-pong mode only, so its switch is greyed while ping-pong is off.
    if (shown.grey_symmetry)
        shown.grey_symmetry (ping_pong->get_value01() <= 0.5f);
}

juce::String FxDelayBlock::describe_rate() const
{
    return sync != nullptr ? "The rate of the delay is " + sync->describe() : juce::String();
}

//==============================================================================
DualDelayBlock::DualDelayBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

DualDelayBlock::~DualDelayBlock()
{
    sync_right.reset();
    sync_left.reset();
    engine.reset();
    Receiver::disconnect();
}

ParamSpecList DualDelayBlock::param_table()
{
    // Indices used below: Tone 0, Feedback_L 1, Feedback_R 2, Wet 3, Rate_L 4, Rate_R 5, SPILL 6,
    // Bpm 7, then the switches Sync 0 and Link 1. Sync is switch 1 in FxDelayBlock, so code cannot
    // be copied between the two without changing the index.
    return { ParamSpec ("Tone", "TONE", "Tone")
                 .make_bipolar()
                 .with_description ("Set the tone of the feedback loop. Center is neutral, left favors bass, and right favors treble."),
             unit_knob ("Feedback_L", "FB L", "FB L", 0.5f,
                        "The amount of signal that gets fed from the output into the input on the left channel."),
             unit_knob ("Feedback_R", "FB R", "FB R", 0.5f,
                        "The amount of signal that gets fed from the output into the input on the right channel."),
             unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the DELAY effect."),
             rate_knob ("Rate_L", "RATE L", "Rate L", 0.543205f, "The rate of the left DELAY effect."),
             rate_knob ("Rate_R", "RATE R", "Rate R", 0.5f, "The rate of the right DELAY effect."),
             unit_knob ("SPILL", "SPILL", "Spill", 0.0f, "Spill signal from one channel to the other."),
             bpm_knob(),
             switch_of ("Sync", "SYNC", "Sync", off_on_choices, 1, "Sync the delay tempo to the DAW tempo."),
             switch_of ("Link", "LINK", "Link", off_on_choices, 0, "Links the two feedback.") };
}

BlockTypeEntry DualDelayBlock::catalogue_entry()
{
    return entry_of<DualDelayBlock> ("DUAL DELAY", "DUAL", "DualDelayFx", "This is a dual DELAY effect.", { "Sync", "Link" });
}

// A block without the switch counts as unlinked.
bool DualDelayBlock::is_linked() const
{
    auto p = num_switches > 1 ? get_switch_param (1) : nullptr;
    return p != nullptr && p->get_value01() > 0.5f;
}

void DualDelayBlock::create_engine()
{
    if (num_smoothed < 8 || num_switches < 2)
        return;

    const auto tempo = host_tempo_of (model);
    // Both sides share the tempo, the sync switch and the host tempo, and differ only in their
    // rate parameter. The engine is made together with them, so a non-null engine implies both
    // syncs.
    sync_left = std::make_shared<BpmSync> (get_param_shared (7), get_param_shared (4), get_switch_param (0), tempo);
    sync_right = std::make_shared<BpmSync> (get_param_shared (7), get_param_shared (5), get_switch_param (0), tempo);
    engine = std::make_shared<DualDelay> (5000);
}

void DualDelayBlock::release_buffers()
{
    if (engine != nullptr)
        engine->release_buffers();
}

void DualDelayBlock::reset()
{
    if (engine == nullptr)
        return;

    engine->reset();
    // Smoothed values go straight to their targets, so that after a reset the wet level does not
    // glide in from an old setting.
    jump_all_smoothers();
}

void DualDelayBlock::prepare (double rate)
{
    if (engine == nullptr)
        return;

    engine->prepare (rate);
    sync_left->set_sample_rate (rate);
    sync_right->set_sample_rate (rate);
}

void DualDelayBlock::process (StereoBuffer& buffer, int n)
{
    if (engine == nullptr || ! all_present (*this))
        return;

    auto& e = *engine;
    // Nothing is bound to this engine, so all its settings are passed in here before each render.
    e.set_tone (get_modulated_param (0));
    e.set_spill (get_modulated_param (6));
    e.set_feedback (get_modulated_param (1), get_modulated_param (2), is_linked());
    e.set_times (delay_ms_of (*sync_left, voice), delay_ms_of (*sync_right, voice));
    e.process (buffer, n);

    // The engine leaves its output in the buffer, and the dry/wet mix is made here against the
    // input kept in `dry`. A wet value of 0.25 gives three quarters dry and one quarter delayed
    // signal.
    update_smoother (3);
    const auto& d = *dry;

    for (int i = 0; i < n; ++i)
    {
        // Taken once per sample and used for both channels; a second call for the right side would
        // advance the ramp twice as fast and set the sides apart.
        const float w = next_smoothed (3);
        buffer.l[i] = (1.0f - w) * d.l[i] + w * buffer.l[i];
        buffer.r[i] = (1.0f - w) * d.r[i] + w * buffer.r[i];
    }
}

void DualDelayBlock::build_panel (BlockPanel& panel)
{
    rate_left_cache = rate_right_cache = tempo_cache = -1.0f;
    tooltip_left_shown.clear();
    tooltip_right_shown.clear();

    if (num_smoothed < 8 || num_switches < 2)
        return build_block_panel (panel, module_id, "DELAY");

    build_tempo_controls (panel, get_switch_param (0), get_param_shared (7));

    DelayPanelDisplays shown;
    if (auto sync_param = get_switch_param (0); sync_param != nullptr && params[7] != nullptr)
        shown.tempo = tempo_display (panel, *sync_param, get_param (7), tempo_cache);
    shown.rate = panel.rate_display ("p_4", "rate_label_L", rate_left_cache);
    shown.rate_right = panel.rate_display ("p_5", "rate_label_R", rate_right_cache);

    // Attaches the rate menu to one side's label. The three strings are copied into the handler,
    // because the references passed in do not last until the press.
    const auto rate_label = [this, &panel, shown] (const juce::String& label, const juce::String& slider, const juce::String& undo)
    {
        if (panel.has_widget (label))
            panel.on_mouse_down (label, [this, &panel, shown, label, slider, undo]
            {
                panel.show_sync_rate_menu (label, slider, undo);
                // Refreshes straight after the menu call, so the labels need not wait for the
                // panel's next refresh.
                refresh_panel (panel, shown);
            });
    };
    rate_label ("rate_label_L", "p_4", "set left delay rate");
    rate_label ("rate_label_R", "p_5", "set right delay rate");

    panel.set_refresh ([this, &panel, shown] { refresh_panel (panel, shown); });
    panel.add_self_handled_ids ({ "rate_label_L", "rate_label_R", "bpm", "bpm_value" });
    build_block_panel (panel, module_id, "DELAY");

    auto link = get_switch_param (1);
    // While linked, the right feedback dial "p_2" works on the left parameter, index 1; otherwise
    // it works on its own, index 2. This has to run again on every change of the link switch, and
    // once below for the state the panel opens with.
    const auto relink = [this, &panel]
    {
        if (panel.has_widget ("p_2"))
            panel.link_syncable_source ("p_2", get_param_shared (is_linked() ? 1 : 2));
    };
    panel.on_param_change (link->def.id, [this, relink] (float)
    {
        relink();
        // Linked from anywhere (the host, an undo): the next unlinking press copies the feedback.
        if (is_linked())
            was_linked = true;
    });
    relink();

    // The link button is the control of the "Link" switch, "s_1", like every switch of a module.
    if (panel.has_widget ("s_1"))
    {
        panel.link_syncable_source ("s_1", link);
        panel.on_mouse_down ("s_1", [this] { on_link_pressed(); });
    }

    // Starts from the current state of the switch, so that unlinking a module that was already
    // linked when its panel opened still copies the feedback.
    was_linked = (int) link->value->get_value() != 0;
}

// Compares the remembered link state with the present one and acts only on the step from linked to
// unlinked. The right feedback then takes over the left value, the one its dial worked on while
// linked, instead of returning to its own older setting.
void DualDelayBlock::on_link_pressed()
{
    if (num_smoothed < 3 || num_switches < 2)
        return;

    if (was_linked && ! is_linked())
    {
        auto& left = get_param (1);
        auto& right = get_param (2);
        const auto& range = right.def.range;
        // The setter expects a normalised position, so the left value is fitted to the right
        // parameter's range and converted first; with both ranges from 0 to 1, 0.7 stays 0.7.
        const float value01 = range.convertTo0to1 (range.snapToLegalValue (left.value->get_value()));
        right.value->begin_gesture();
        right.value->set_value01_now (value01);
        right.value->end_gesture();
    }

    // Updated on every press, so a press that links prepares the copy for the one that unlinks.
    was_linked = is_linked();
}

void DualDelayBlock::refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown)
{
    auto sync_param = get_switch_param (0);

    if (sync_param == nullptr || num_smoothed < 8 || params[7] == nullptr)
        return;

    run (shown.tempo);
    run (shown.rate);
    // Each tooltip has its own remembered text, so a change on one side does not set the other
    // again.
    refresh_tooltip (panel, "p_4", describe_left_rate(), tooltip_left_shown);
    run (shown.rate_right);
    refresh_tooltip (panel, "p_5", describe_right_rate(), tooltip_right_shown);
}

juce::String DualDelayBlock::describe_left_rate() const
{
    return sync_left != nullptr ? "The rate of the left delay is " + sync_left->describe() : juce::String();
}

juce::String DualDelayBlock::describe_right_rate() const
{
    return sync_right != nullptr ? "The rate of the right delay is " + sync_right->describe() : juce::String();
}

//==============================================================================
FxLoophole::FxLoophole (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

FxLoophole::~FxLoophole()
{
    looper.reset();
    Receiver::disconnect();
}

ParamSpecList FxLoophole::param_table()
{
    // Indices used below: Dense 0, Decay 1, Wet 2, and the switch Reverse 0, whose choice 1 is
    // "REV".
    return { unit_knob ("Dense", "DENSE", "Dense", 0.5f, "The density of loops playing."),
             unit_knob ("Decay", "DECAY", "Decay", 0.5f, "The rate of decay for the looper lines. High values lead to eternal sound.")
                 .with_centre (0.8f),
             unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the LOOPHOLE effect."),
             switch_of ("Reverse", "REV", "Reverse", { "FWD", "REV" }, 0, "You can have the micro-loopers play forward or reverse.") };
}

BlockTypeEntry FxLoophole::catalogue_entry()
{
    return entry_of<FxLoophole> ("LOOPHOLE", "LOOPHOLE", "Loophole", "Erratic grid of Micro-loopers.", { "Reverse" });
}

// More density means longer holds and shorter gaps. At 0 the scales are 100 and 7500, at 0.5 they
// are 523 and 4069, and at 1 they are 946 and 638. The factor 0.94 stops both short of the 1000
// and 200 that the formulas would otherwise reach.
void FxLoophole::density_to_scales (float dense, float& hold_scale, float& gap_scale) noexcept
{
    const float d = 0.94f * dense;
    hold_scale = 100.0f + 900.0f * d;
    gap_scale = 7500.0f - 7300.0f * d;
}

void FxLoophole::create_engine()
{
    looper = std::make_shared<MicroLooper> (6, 1000.0f, 1000.0f);

    if (sample_rate > 0.0)
        looper->prepare (sample_rate);
}

void FxLoophole::release_buffers()
{
    if (looper != nullptr)
        remake_engine_unprepared();
}

// Acts on the looper at once, unlike request_clear(), and moves the Decay smoother to its target
// so that no old ramp carries on.
void FxLoophole::reset()
{
    if (auto l = looper)
    {
        l->reset();

        if (num_smoothed > 1)
            jump_smoother (1);
    }
}

void FxLoophole::prepare (double rate)
{
    if (auto l = looper)
        l->prepare (rate);
}

// Only raises a flag; the looper itself is reset inside process(), between two renders. Several
// requests before the next buffer lead to a single reset.
void FxLoophole::request_clear()
{
    clear_requested.store (true, std::memory_order_release);
}

void FxLoophole::process (StereoBuffer& buffer, int n)
{
    auto l = looper;

    if (l == nullptr || num_smoothed < 3 || num_switches < 1 || ! all_present (*this))
        return;

    // The exchange reads and lowers the flag in one step, so a request that arrives just
    // afterwards is kept for the next buffer. It stands after the early return, so a request also
    // stays pending while the block cannot run.
    if (clear_requested.exchange (false, std::memory_order_acquire))
        l->reset();

    const float d = get_modulated_param (0);
    const float w = get_modulated_param (2);
    const bool reverse = get_switch_value (0) == 1;

    float hold_scale = 0.0f, gap_scale = 0.0f;
    density_to_scales (d, hold_scale, gap_scale);

    // The looper takes one feedback value for the whole buffer, so Decay is read once here and its
    // ramp is moved on after rendering.
    update_smoother (1);
    const float feedback = next_smoothed (1);
    l->set_params (feedback, hold_scale, gap_scale, w, reverse);
    l->process (buffer, n);
    skip_smoother (1, n);
}

// Returns one entry for each pair of the looper, in pair order, or an empty list when there is no
// looper, so callers must not assume a fixed size.
std::vector<int> FxLoophole::window_progress (int cells) const
{
    std::vector<int> cells_played;

    if (auto l = looper)
        for (int i = 0; i < l->pairs; ++i)
            cells_played.push_back (l->line_progress (i, cells));

    return cells_played;
}

//==============================================================================
std::vector<BlockTypeEntry> delay_catalogue_entries()
{
    return { FxGrainsBlock::catalogue_entry(), FxDelayBlock::catalogue_entry(), DualDelayBlock::catalogue_entry(),
             FxLoophole::catalogue_entry() };
}

} // namespace tessaron
