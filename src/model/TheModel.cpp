#include "model/TheModel.h"
#include "params/ParamIds.h"

#include "engine/TheVoice.h"
#include "engine/filter/ModalBank.h"
#include "foundation/app/Playhead.h"
#include "foundation/files/FileHelper.h"
#include "blocks/framework/BlockChainModStrip.h"
#include "foundation/files/PictureFile.h"
#include "foundation/text/StringUtils.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcMacro.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "modulation/SourceIndexSanitizer.h"
#include "foundation/files/DataFolders.h"
#include "blocks/framework/BlockChainDef.h"
#include "model/ModelHost.h"
#include "model/PackAutoinstaller.h"
#include "model/UserRecords.h"
#include "foundation/files/Settings.h"
#include "modulation/ModStripSanitizers.h"
#include "presets/Packs.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <cmath>

namespace tessaron
{

//==============================================================================
TheModel::TheModel (ModelHost& host_)
    : Model (host_),
      source_link (host_.get_undo_manager())
{
    // The instance is not yet reachable by anyone else: the start patch is applied on this thread.
    state->building_thread = juce::Thread::getCurrentThreadId();

    scale.note_map.reserve (NoteTransformer::reserved_map_entries);

    block_context = std::make_shared<BlockContext>();
    block_context->param_registry = param_registry.get();
    block_context->undo_manager = undo_manager;
    block_context->state_lock = state_lock;
    block_context->modulation_registry = modulation_registry.get();
    block_context->set_module_preset_name = [this] (const juce::String& module, const juce::String& name, bool undoable) {
        if (plugin_state != nullptr)
            plugin_state->set_module_preset_name (module, name, undoable);
    };
    block_context->host_tempo = [playhead = host_.get_playhead()] { return playhead != nullptr ? playhead->bpm.load() : 120.0; };
    block_registry = std::make_shared<BlockRegistry>();
    fx_registry = std::make_shared<FxRegistry>();
    sequencer = std::make_shared<Sequencer> (host_.get_playhead(), *param_registry);

    fx_strip = std::make_shared<BlockStripState> (ids::fx1.toString(), state_lock, undo_manager, block_context);
    out = std::make_shared<TheOut> (param_registry.get());
    for (size_t i = 0; i < exp_strips.size(); ++i)
        exp_strips[i] = std::make_shared<BlockStripState> ("exp" + juce::String ((int) i + 1), state_lock, undo_manager,
                                                           block_context);

    plugin_state = std::make_shared<ThePluginState> (undo_manager, [this] { return wave_table_locked; });
    author_file = user_records::open (user_records::author_file_name);
    tag_groups = std::make_shared<TagGroups>();
    last_saved_file = user_records::open (user_records::last_saved_file_name);

    for (int i = 0; i < 12; ++i)
        scale_params.add (get_param ("scale_" + juce::String (i)));

    state->eternal_object_ids = true;
    state->post_state_modifier = [this] (juce::ValueTree tree) { return upgrade_expression_strips (tree); };

    // Before the browser reads the preset roots, so that packs installed now are listed.
    PackAutoinstaller::run (
        get_settings(), [] { return autoinstall_packs(); }, *this);

    state->_on_child_added.connect (this, [this] (juce::ValueTree t) { on_child_added (t); });
    state->_on_child_removed.connect (this, [this] (juce::ValueTree t) { on_child_removed (t); });

    tag_groups->add_type_group();
    tag_groups->add_timbre_group();
    // The browser reads every installed preset's header now; its folder observer and the
    // collections' stop once closing is set.
    collections = std::make_shared<PresetCollectionGroup> (&closing);
    collections->load();
    preset_browser = std::make_shared<PresetBrowser> (collections->get_favourites(), collections, &closing, 4);
    set_up_browser (*preset_browser, *tag_groups);
    wavetable_browser = make_wavetable_browser();
    reso_browser = make_reso_browser();

    create_setups();
    log ("User/Author name: " + get_author_name (*author_file));
    connect_state_parts();
    // The synthesiser runs the effect strip on its send bus, so the chains come first.
    create_block_chains();
    create_synth_and_voices();
    mod_sys->voices = &synth->voice_list;
    fill_live_expression_strips();

    // The signal that a built table is in runs on the message thread, whichever thread built it.
    WavetableBuild::Hooks build_hooks;
    build_hooks.close_switch = [this] { sound_switch_gate.end ([this] { request_engine_reset(); }); };
    build_hooks.table_built = [weak = juce::WeakReference<Receiver> (this)] {
        juce::MessageManager::callAsync ([weak] {
            if (auto* model = dynamic_cast<TheModel*> (weak.get()))
                model->_on_wave_table_applied.emit();
        });
    };
    table_build = std::make_unique<WavetableBuild> (synth->wavetable, std::move (build_hooks));

    mod_strip->run_sanitizers();
    give_main_envelope_its_lasting_id();
    connect_mod_src_provider (synth.get(), *mod_src_provider, *mod_src_registry, *mod_strip);

    plugin_state->_on_wave_table_changed.connect (this, [this] { on_wave_table_changed(); });
    UiState.preset_folder.set (get_user_patch_save_dir());

    limiter_on = get_param (param_ids::limiter_on);
    if (limiter_on != nullptr)
        limiter_on->value->_on_value01_changed.connect_async (this, [this] (float) { report_limiter_latency(); });

    last_time = user_records::read_last_saved_time (*last_saved_file);

    apply_wave_table();
    // The start patch ends its load at once: nothing sounds yet, and a host that renders faster
    // than real time right after making the instance must not get the grace time as silence.
    load_patch_file (
        get_random_roller_preset_file(), {}, [] {}, 0);

    undo_manager->clearUndoHistory();
    undo_manager->enable_transaction_log();
    state->building_thread = nullptr;
    startTimer (1000);
    latency_watch.startTimer (latency_watch_ms);

    state->_on_before_set_state.connect (this, [this] { begin_sound_switch(); });
    state->_on_set_state_ended.connect (this, [this] { end_sound_switch(); });
    state->_on_before_save.connect (this, [this] { write_header_properties(); });
    undo_manager->_on_new_transaction.connect (this, [this] (juce::String name) { usage_stats.count_event (name); });
    source_link._on_file_changed.connect (this, [this] {
        if (UiState.auto_reload_wavetable.get())
            reload_wavetable_from_source_link();
    });
    // Runs on the audio thread at the start of a host block.
    if (auto playhead = get_playhead())
        playhead->on_position_jump = [seq = sequencer.get()] { seq->sync_to_host(); };

    plugin_state->_on_mouse_path_changed.connect (this, [this] { apply_mouse_path(); });
    apply_mouse_path();
    connect_path_recorder();
    plugin_state->_on_modal_coeffs_left_changed.connect (this, [this] { apply_modal_coeffs_left(); });
    apply_modal_coeffs_left();
    plugin_state->_on_modal_coeffs_right_changed.connect (this, [this] { apply_modal_coeffs_right(); });
    apply_modal_coeffs_right();
}

TheModel::~TheModel()
{
    log ("TheModel::dtor...");
    // A table still being built is dropped and its thread ended before anything it touches goes.
    table_build.reset();
    latency_watch.stopTimer();
    stopTimer();
    closing = true;
    preset_browser.reset();
    collections.reset();
    Receiver::disconnect();

    UsageStats::log (usage_stats.counts(), "session");
    UsageStats::save (usage_stats.counts());

    if (const auto params = param_registry->params.load())
        for (const auto& entry : *params)
            if (entry.second != nullptr)
                entry.second->reset_offsets();

    modulation_registry->remove_all_modulations();

    // The processor's playhead and the modulation hub outlive the synthesiser and sequencer.
    if (auto playhead = get_playhead())
        playhead->on_position_jump = nullptr;
    mod_sys->voices = nullptr;

    state->structure_changed_hook = [] (bool) {};
    state->listeners.clear();
    state->listeners.minimiseStorageOverheads();

    log ("TheModel::dtor...done");
}

//==============================================================================
void TheModel::create_setups()
{
    setup_tree = std::make_shared<Setup> (setup_ids::synth_setup_type);
    auto after_apply_for = [] (std::weak_ptr<Setup> weak) {
        return [weak] (bool modified) {
            if (auto s = weak.lock(); s != nullptr && s->modified != modified)
                s->set_modified (modified);
        };
    };

    // Values from a host chunk pass the same checker as those of a setup file.
    auto apply_for = [] (std::weak_ptr<Setup> weak) {
        return [weak] (const juce::ValueTree& incoming) {
            if (auto s = weak.lock())
                s->copy_properties_from (incoming);
        };
    };

    state->set_setup_slot (
        setup_ids::synth_setup_type, [s = setup_tree] { return s->tree; }, apply_for (setup_tree), after_apply_for (setup_tree));
    setup = std::make_shared<TheSetup> (setup_tree);

    instance_values_tree = std::make_shared<Setup> (setup_ids::instance_vals_type);
    // A host's project keeps the bypass with the instance values (a preset file carries neither):
    // a project saved bypassed comes back bypassed, one saved playing comes back playing.
    auto values_with_bypass = [this, s = instance_values_tree] {
        auto values = s->tree.createCopy();
        if (auto* bypass = host.get_bypass())
            values.setProperty (setup_ids::Bypass, bypass->get() ? 1 : 0, nullptr);
        return values;
    };
    auto apply_values_and_bypass = [this, apply = apply_for (instance_values_tree)] (const juce::ValueTree& incoming) {
        auto values = incoming.createCopy();
        const auto flag = values.getProperty (setup_ids::Bypass, 0);
        values.removeProperty (setup_ids::Bypass, nullptr);
        apply (values);

        const bool bypassed = (flag.isInt() || flag.isInt64() || flag.isDouble() || flag.isBool()) && (double) flag >= 0.5;
        auto* bypass = host.get_bypass();
        if (bypass != nullptr && bypass->get() != bypassed)
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    };
    state->set_instance_values_slot (setup_ids::instance_vals_type, values_with_bypass, apply_values_and_bypass,
                                     after_apply_for (instance_values_tree));
    instance_values = std::make_shared<TheInstanceVals> (instance_values_tree, *get_settings());

    const auto most_recent = get_most_recent_setup_file();
    if (most_recent.existsAsFile())
        setup_tree->load_from_file (most_recent);

    setup->_on_change.connect (this, [this] { apply_microtuning_mode(); });
    apply_microtuning_mode();
}

void TheModel::apply_microtuning_mode()
{
    const int mode = setup->Microtuning.value;
    mts_esp.enabled = mode != 0;
    mts_esp.continual = mode == 2;
}

void TheModel::connect_state_parts()
{
    // The factories run once the chains and the synthesiser exist (the provider is filled last).
    mod_src_registry->register_main_adsr_kind (create_main_adsr_source);
    mod_src_registry->register_expression_kind ([this] (juce::ValueTree tree, juce::String id, ISynth* s) -> IModSrc* {
        ModSrcExp::Strips strips;
        for (size_t i = 0; i < strips.size(); ++i)
            if (exp_chains[i] != nullptr)
                strips[i] = std::make_shared<BlockChainModStrip> (exp_chains[i]);
        return create_expression_source (std::move (tree), std::move (id), s, setup_tree->tree, std::move (strips));
    });
    mod_src_registry->register_macro_kind (create_macro_source);
    // A universal slot's LFO and random kinds are the clocked sources on the slot's own tree.
    universal_parts.make_lfo = [] (juce::ValueTree tree, juce::String id, ISynth* s, UniversalPartMakers::SequencerHold hold) {
        auto lfo = std::make_shared<ModSrcCFO> (std::move (tree), std::move (id), s, std::move (hold));
        auto* const raw = lfo.get();
        UniversalPartMakers::LfoPart part;
        part.source = std::move (lfo);
        part.restart_shared_phase = [raw] {
            if (raw->phasor != nullptr)
                raw->phasor->reset_global_phase();
        };
        return part;
    };
    universal_parts.make_random = [] (juce::ValueTree tree, juce::String id, ISynth* s) -> std::shared_ptr<IModSrc> {
        return std::make_shared<ModSrcRandom2> (std::move (tree), std::move (id), s);
    };
    mod_src_registry->register_universal_kind (make_default_universal_tree (to_var (make_sine_shape())),
                                               [this] (juce::ValueTree tree, juce::String id, ISynth* s) {
        return create_universal_source (std::move (tree), std::move (id), s, universal_parts);
    });

    // The parameter registry is a listener of the state since the base was built.

    for (auto* strip : block_context->block_strips)
        state->add_part (strip);
    state->add_part (mod_strip.get());
    mod_strip->add_sanitizer (new MainAdsrSanitizer());
    // Numbered sources that point past their parameter sets, or share an index, go before the
    // missing indices are filled in.
    mod_strip->add_sanitizer (new SourceIndexSanitizer (ids::EXP, 3, true));
    mod_strip->add_sanitizer (new SourceIndexSanitizer (ids::MAC, 3, true));
    mod_strip->add_sanitizer (new SourceIndexSanitizer (ids::UNI, 5, true));
    mod_strip->add_sanitizer (new ModSrcExpSanitizer());
    mod_strip->add_sanitizer (new ModSrcMacroSanitizer());
    mod_strip->add_sanitizer (new ModSrcUniSanitizer (fill_universal_defaults));

    state->add_part (plugin_state.get());
    state->add_part (modulation_registry.get());

    undo_manager->clearUndoHistory();
}

void TheModel::create_block_chains()
{
    const auto* chain_defs = host.get_chain_defs();
    if (chain_defs == nullptr)
        return;

    const auto& defs = *chain_defs;
    fx_chain = defs.fx1->create_block_chain (fx_strip.get(), block_context);
    const std::shared_ptr<BlockChainDef> exp_defs[] = { defs.exp1, defs.exp2, defs.exp3 };
    for (size_t i = 0; i < exp_chains.size(); ++i)
        exp_chains[i] = exp_defs[i]->create_block_chain (exp_strips[i].get(), block_context);
}

void TheModel::fill_live_expression_strips()
{
    // Every loaded state gets the live chains' two blocks in its expression strips; a fresh
    // instance holds the same, so that it sounds and saves as a reload of itself does.
    auto live = parameter_state->state;
    const LockWithCounter::Scoped hold (*state_lock);
    upgrade_expression_strips (live);
}

void TheModel::report_limiter_latency()
{
    limiter_reported01 = limiter_on != nullptr ? limiter_on->get_value01() : 0.0f;
    strip_latency.store (fx_chain != nullptr ? fx_chain->get_settled_latency_samples() : 0, std::memory_order_relaxed);
    // The master section counts its limiter while the switch is on: the frame hears the whole
    // latency, at once when this runs on the message thread.
    host.set_latency_samples (get_latency_samples_from_message_thread());
}

void TheModel::follow_limiter()
{
    const bool limiter_moved = limiter_on != nullptr && limiter_on->get_value01() != limiter_reported01;
    const bool strip_moved = fx_chain != nullptr
                          && fx_chain->get_settled_latency_samples() != strip_latency.load (std::memory_order_relaxed);
    if (limiter_moved || strip_moved)
        report_limiter_latency();
}

void TheModel::give_main_envelope_its_lasting_id()
{
    // Every loaded state names the main envelope so; a fresh strip must match what a reload of
    // its own state brings.
    auto main_adsr = mod_strip->tree.getChildWithName (ids::MAIN_ADSR);
    if (main_adsr.isValid() && ! get_object_id (main_adsr).startsWith (ids::MAIN_ADSR.toString()))
        main_adsr.setProperty (ids::object_id, "MAIN_ADSR_UUID", nullptr);
}

void TheModel::create_synth_and_voices()
{
    synth = std::make_shared<TheSynth> (get_playhead(), mod_src_provider, param_registry, fx_chain, instance_values);
    synth->shared.tuning = &mts_esp;
    synth->step_sequencer = sequencer.get();

    for (int i = 0; i < num_voices; ++i)
        synth->add_voice (new TheVoice (synth->shared, i));

    setup->MasterTune._on_change.connect (this, [this] (double hz) {
        if ((float) hz != synth->shared.a4_frequency)
            synth->set_tuning ((float) hz);
        log ("Changed master_pitch of A to " + juce::String (hz) + " hz.");
    });
    if ((float) setup->MasterTune.value != synth->shared.a4_frequency)
        synth->set_tuning ((float) setup->MasterTune.value);

    setup->PBRange._on_change.connect (this, [this] (double semitones) {
        synth->set_pitch_bend_range ((float) semitones);
        log ("Changed pitchbend range to " + juce::String (semitones) + " semitones.");
    });
    synth->set_pitch_bend_range ((float) setup->PBRange.value);

    setup->GlideRange._on_change.connect (this, [this] (double semitones) {
        synth->set_glide_range ((float) semitones);
        log ("Changed glide range to " + juce::String (semitones) + " semitones.");
    });
    synth->set_glide_range ((float) setup->GlideRange.value);
}

//==============================================================================
void TheModel::timerCallback()
{
    // The audio thread only raises the flag; the line is written here.
    if (recording.reached_end.exchange (false))
        log_static ("reached end of recording buffer");

    if (source_reload_pending && ! jobs.is_running())
        reload_wavetable_from_source_link();

    // Blocks taken out of the strip give back their buffers once the audio thread has left them,
    // whether or not another edit follows.
    if (fx_chain != nullptr)
        fx_chain->release_removed_blocks();
}

//==============================================================================
void TheModel::set_state_information (const void* data, int size)
{
    sound_switch_gate.set_state_caller (juce::Thread::getCurrentThreadId());
    // On the thread that renders no block comes while the state changes: the old sound fades
    // out first, rendered ahead, and the next blocks play that fade before the new sound.
    juce::MidiBuffer none;
    const bool held = sound_switch.is_audio_thread()
                   && sound_switch_audio.fade_out_ahead ([this] { request_engine_reset(); },
                                                         [this, &none] { process (none, kSubBlockSize); }, output_left.data(),
                                                         output_right.data());
    state->set_plugin_state_from_memory (data, (size_t) juce::jmax (0, size), false, {});
    if (held)
        sound_switch.release();
    sound_switch_gate.set_state_caller (nullptr);
}

bool TheModel::load_patch_file (const juce::File& file, const juce::StringArray& skip_list, std::function<void()> on_done)
{
    return load_patch_file (file, skip_list, std::move (on_done), load_grace_ms);
}

bool TheModel::load_patch_file (const juce::File& file, const juce::StringArray& skip_list, std::function<void()> on_done,
                                int grace_ms)
{
    request_engine_reset();
    _on_before_sound_change.emit();
    ++loading;

    const auto tutorials = get_factory_data_dir().getChildFile ("TUTORIALS");
    if (file.isAChildOf (tutorials))
        store_last_tutorial (file);

    Receiver patch_name_updater;
    state->_on_state_loaded.connect (&patch_name_updater, [this, file, on_done] {
        state->set_patch_name (file.getFileNameWithoutExtension(), false);
        if (on_done)
            on_done();
    });

    const bool result = state->set_plugin_state_from_file (file, skip_list);
    request_engine_reset();

    if (grace_ms <= 0)
    {
        end_load();
    }
    else
    {
        end_load_at (juce::Time::getMillisecondCounterHiRes() + grace_ms);
    }

    patch_name_updater.disconnect();
    return result;
}

void TheModel::end_load_at (double deadline_ms)
{
    // The framework's timer thread can fire a timer that was started while it slept early (it
    // takes the whole sleep off the new timer's countdown): a callback before the deadline waits
    // out the rest.
    const auto remaining = deadline_ms - juce::Time::getMillisecondCounterHiRes();
    if (remaining <= 0.0)
    {
        end_load();
        return;
    }

    juce::WeakReference<Receiver> weak (this);
    juce::Timer::callAfterDelay (juce::jmax (1, (int) std::ceil (remaining)), [weak, deadline_ms] {
        if (auto* model = dynamic_cast<TheModel*> (weak.get()))
            model->end_load_at (deadline_ms);
    });
}

void TheModel::end_load()
{
    if (loading.load() > 0)
        --loading;
    _on_sound_changed.emit();
}

void TheModel::store_last_tutorial (const juce::File& file)
{
    log_static ("store last tutorial for resume:" + file.getFullPathName());
    if (auto* settings = get_settings())
    {
        settings->setValue (setting_keys::last_tutorial, file.getFullPathName());
        settings->saveIfNeeded();
    }
}

bool TheModel::save_patch_file (const juce::File& file)
{
    const auto subdir = get_user_preset_subdir (file);
    if (subdir != "<>")
    {
        log ("Store last rescently used user-preset-subdir: " + subdir);
        if (auto* settings = get_settings())
        {
            settings->setValue (setting_keys::last_user_preset_subdir, subdir);
            settings->saveIfNeeded();
        }
    }

    _on_patch_saved.emit (file);
    const bool saved = state->save_to_file (file);

    user_records::record_saved_now (*last_saved_file);
    return saved;
}

void TheModel::save_user_init_patch()
{
    const auto file = get_user_presets_dir().getChildFile (juce::String ("USER_INIT") + preset_file_extension);
    state->save_to_file (file);
    if (auto* settings = get_settings())
    {
        settings->setValue (setting_keys::init_patch, file.getFullPathName());
        settings->saveIfNeeded();
    }
}

void TheModel::load_init_patch (const juce::StringArray& skip_list)
{
    auto* settings = get_settings();
    const auto factory_init = get_factory_init_preset_file();
    auto path = settings != nullptr ? settings->getValue (setting_keys::init_patch, factory_init.getFullPathName())
                                    : factory_init.getFullPathName();

    auto usable = [] (const juce::String& p) {
        return p.isNotEmpty() && juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile();
    };

    if (! usable (path))
    {
        log ("There is no init patch specified by user - use the one from factory instead");
        path = factory_init.getFullPathName();
    }

    if (! usable (path))
    {
        log_error ("The init file does not exist - cant init.");
        return;
    }

    load_patch_file (juce::File (path), skip_list,
                     [this] { plugin_state->set_author_name (get_author_name (*author_file), false); });
}

juce::String TheModel::get_user_preset_subdir (const juce::File& file)
{
    const auto user = get_user_presets_dir();
    if (! file.isAChildOf (user))
        return "<>";

    const auto parent = file.getParentDirectory();
    if (parent.getParentDirectory() == user)
        return parent.getFileName();
    if (parent == user)
        return {};
    return "<>";
}

//==============================================================================
juce::File TheModel::get_patch_file() const
{
    const auto name = state->get_patch_filename();
    return name.isNotEmpty() && juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File();
}

juce::File TheModel::get_user_patch_save_dir() const
{
    const auto fallback = get_user_presets_dir();
    auto* settings = get_settings();
    const auto path = settings != nullptr ? settings->getValue (setting_keys::user_patch_save_dir, fallback.getFullPathName())
                                          : fallback.getFullPathName();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : fallback;
}

std::shared_ptr<TessaronWaveTable> TheModel::get_wavetable() const
{
    // The table the state holds: one being built for a load is waited for (a fraction of a
    // second, and only when asked for meanwhile).
    if (table_build != nullptr)
        table_build->wait_until_built (table_wait_ms);
    return synth->wavetable.load();
}

//==============================================================================
void TheModel::on_wave_table_changed()
{
    apply_wave_table();
    source_link.clear_file();
}

void TheModel::apply_wave_table()
{
    // A stored table that fails its checks gives the silent table "None" and a log line. A table
    // a job has built from this very stored form (the state shares its array) is taken as it is.
    const auto stored = plugin_state->get_wave_table();
    const bool built = built_wave_table.table != nullptr && stored.getArray() != nullptr
                    && stored.getArray() == built_wave_table.stored.getArray();

    // A load that holds the sound switch while an audio thread renders leaves the building
    // (a large part of a load) to another thread: the switch stays held until the table is in.
    if (table_build == nullptr)
        return;
    if (! built && sound_switch_gate.holds_beside_audio())
    {
        table_build->build (stored);
        return;
    }

    table_build->publish (built ? built_wave_table.table : TessaronWaveTable::make_shared_from_var (stored));
    _on_wave_table_applied.emit();
}

void TheModel::set_built_wave_table (const juce::var& stored, std::shared_ptr<TessaronWaveTable> built)
{
    built_wave_table = { stored, std::move (built) };
    plugin_state->set_wave_table (stored);
    built_wave_table = {};
}

TheModel::LinkedPicture TheModel::convert_linked_picture (const juce::File& file)
{
    LinkedPicture converted;
    const auto image = read_picture_file (file, converted.reason);
    if (! image.isValid())
        return converted;

    auto table = std::make_shared<TessaronWaveTable>();
    const auto built = table->from_image (image, TessaronWaveTable::import_levels, file.getFileName());
    if (built.failed())
        converted.reason = built.getErrorMessage();
    else
    {
        // The converted table is the one its stored form reads back as.
        converted.table = table->to_var();
        converted.built = std::move (table);
    }
    return converted;
}

void TheModel::reload_wavetable_from_source_link()
{
    if (! source_link.has_file())
        return;

    const auto path = source_link.get_file();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    if (! file.existsAsFile() || ! is_image_file (file))
        return;

    // Converting a picture takes seconds for a large one: it runs as the background job. While
    // another job runs, the reload waits for it (the timer asks again).
    source_reload_pending = true;
    const bool started = jobs.start ("converting " + file.getFileName(), [this, file, path] (const BackgroundJob::KeepGoing&) {
        auto converted = std::make_shared<LinkedPicture> (convert_linked_picture (file));
        return std::function<void()> ([this, converted, path] {
            if (converted->table.isVoid())
            {
                log ("Linked wavetable picture not read: " + converted->reason + " - " + path);
                return;
            }
            set_built_wave_table (converted->table, converted->built);
            source_link.set_file (path);
        });
    });
    if (started)
        source_reload_pending = false;
}

void TheModel::apply_mouse_path()
{
    auto path = PathData::from_stored (plugin_state->get_mouse_path());
    if (path == nullptr)
    {
        log ("Recorded mouse path is not readable - using the default path.");
        path = PathData::make_default();
    }

    if (synth != nullptr)
        synth->set_path_data (path);
    _on_path_data.emit (path);
    log ("Path Data Signal");
}

void TheModel::connect_path_recorder()
{
    path_recorder = std::make_shared<PathRecorder> (*param_registry, undo_manager);
    path_recorder->set_unbounded_mouse = [] (bool on) {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (on);
    };

    path_recorder->_on_recording_started.connect (this, [this] {
        if (synth != nullptr)
            synth->set_path_playback (false);
    });
    path_recorder->_on_recording_finished.connect (this, [this] {
        // A gesture without the scan parameters recorded nothing: the stored path stays.
        if (const auto path = path_recorder->get_path(); path != nullptr && path->size() > 0)
            plugin_state->set_mouse_path (std::const_pointer_cast<PathData> (path)->to_var(), true);
        if (synth != nullptr)
            synth->set_path_playback (true);
    });
}

void TheModel::apply_modal_coeffs_left()
{
    // Each voice gets a bank of its own; data that fails its checks gives the default bank and
    // a log line.
    const auto stored = plugin_state->get_modal_coeffs_left();
    for (auto* voice : synth->the_voices)
        if (voice != nullptr)
            voice->filter.set_left_modal_bank (ModalBank::from_var (stored));
}

void TheModel::apply_modal_coeffs_right()
{
    const auto stored = plugin_state->get_modal_coeffs_right();
    for (auto* voice : synth->the_voices)
        if (voice != nullptr)
            voice->filter.set_right_modal_bank (ModalBank::from_var (stored));
}

void TheModel::on_child_added (juce::ValueTree tree)
{
    if (tree.hasType (ids::EXP))
        count_added_mod_src (tree, "EXP", exp_source_count);
    else if (tree.hasType (ids::MAC))
        count_added_mod_src (tree, "MAC", mac_source_count);
}

void TheModel::count_added_mod_src (const juce::ValueTree& tree, const juce::String& word, juce::int32& counter)
{
    if (counter == 3)
    {
        log_error ("Mod src " + word + " gets added ... but there are already " + juce::String (counter));
        return;
    }

    const int index = tree.hasProperty (ids::MOD_SRC_INDEX) ? (int) tree.getProperty (ids::MOD_SRC_INDEX) : counter + 1;
    ++counter;
    if (index < 1 || index > 3)
        log_error (word + " tree added with invalid Mod_Src_Idx=" + juce::String (index));
}

void TheModel::on_child_removed (juce::ValueTree tree)
{
    auto count_down = [] (juce::int32& counter, const char* complaint) {
        if (counter == 0)
            log_static_error (complaint);
        else
            --counter;
    };

    if (tree.hasType (ids::EXP))
        count_down (exp_source_count, "ModSrc Exp gets removed, but there is no more Exp!?");
    else if (tree.hasType (ids::MAC))
        count_down (mac_source_count, "ModSrc Mac gets removed, but there is no more Macs!?");
}

void TheModel::write_header_properties()
{
    auto root = parameter_state->state;
    juce::Array<juce::var> tags;
    for (const auto& tag : plugin_state->get_tags())
        tags.add (tag);

    root.setProperty (ids::Q_TAGS, tags, undo_manager);
    root.setProperty (ids::Q_AUTHOR, plugin_state->get_author_name(), undo_manager);
}

juce::ValueTree TheModel::upgrade_expression_strips (juce::ValueTree incoming)
{
    auto parts = incoming.getChildWithName (ids::PARTS);

    for (size_t i = 0; i < exp_chains.size(); ++i)
    {
        const auto& chain = exp_chains[i];
        auto strip = parts.getChildWithName ("exp" + juce::String ((int) i + 1));
        if (! strip.isValid() || chain == nullptr)
            continue;

        strip.removeAllChildren (nullptr);
        for (size_t b = 0; b < juce::jmin ((size_t) 2, chain->instances.size()); ++b)
            strip.appendChild (chain->instances[b]->to_tree(), nullptr);
    }

    return incoming;
}

//==============================================================================
juce::ValueTree TheModel::get_state_tree()
{
    // Copying the state makes the parameter state write every parameter's value into its tree.
    parameter_state->copyState();
    return parameter_state->state;
}

juce::String TheModel::get_patch_name()
{
    return state->get_patch_name();
}

void TheModel::set_plugin_state (juce::ValueTree new_state, const juce::String& transaction_name)
{
    state->set_plugin_state (new_state, transaction_name, {}, true);
}

void TheModel::remove_all_modules (const juce::String& strip)
{
    if (auto* found = find_block_strip (strip))
        found->remove_all_modules();
}

juce::NamedValueSet TheModel::get_named_values (const juce::String& section)
{
    juce::NamedValueSet values;
    if (section == "PATH")
    {
        values.set (ids::RECORDED_MOUSE_PATH, plugin_state->get_mouse_path());
    }
    else if (section == "FIL")
    {
        values.set (ids::MODAL_COEFFS_LEFT, plugin_state->get_modal_coeffs_left());
        values.set (ids::MODAL_COEFFS_RIGHT, plugin_state->get_modal_coeffs_right());
    }
    return values;
}

juce::NamedValueSet TheModel::get_default_named_values (const juce::String& section)
{
    juce::NamedValueSet values;
    if (section == "PATH")
    {
        values.set (ids::RECORDED_MOUSE_PATH, ThePluginState::make_default_mouse_path());
    }
    else if (section == "FIL")
    {
        values.set (ids::MODAL_COEFFS_LEFT, ThePluginState::make_default_modal_coeffs());
        values.set (ids::MODAL_COEFFS_RIGHT, ThePluginState::make_default_modal_coeffs());
    }
    return values;
}

void TheModel::set_named_values (const juce::String& section, const juce::NamedValueSet& values)
{
    if (values.isEmpty())
        return;

    if (section == "PATH")
        plugin_state->set_mouse_path (values[ids::RECORDED_MOUSE_PATH], false);
    else if (section == "FIL")
        plugin_state->set_modal_coeffs (values[ids::MODAL_COEFFS_LEFT], values[ids::MODAL_COEFFS_RIGHT], false);
}

} // namespace tessaron
