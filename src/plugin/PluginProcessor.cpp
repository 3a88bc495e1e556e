#include "plugin/PluginProcessor.h"

#include "foundation/files/Settings.h"
#include "foundation/app/SimdCheck.h"
#include "foundation/text/StringUtils.h"
#include "platform/CrashHandler.h"
#include "params/HostFloatParameter.h"
#include "plugin/SimdSelfTest.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

EditorFactory& editor_factory()
{
    static EditorFactory factory;
    return factory;
}

bool host_wants_latency_from_process_block (const juce::PluginHostType& host)
{
    return host.isAbletonLive() || host.isCubase() || host.isCubaseBridged() || host.isNuendo();
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    instance = TheLog::current().open_instance();
    owns_instance = true;

    settings = open_settings();
    undo_manager = std::make_shared<VoskUndoManager> (instance, 30000, 500);
    juce_undo_manager = undo_manager.get();

    playhead = std::make_shared<Playhead> (*this);
    user_message = std::make_shared<UserMessage>();
    bypass = create_bypass_parameter (false);

    report_while_processing = host_wants_latency_from_process_block (juce::PluginHostType());

    log ("Loaded as " + juce::String (juce::AudioProcessor::getWrapperTypeDescription (wrapperType)));
    log ("COMPILATION TIMESTAMP: --------------------- " + juce::String (__DATE__) + " " + juce::String (__TIME__)
         + " ---------------------------------");

    if (! cpu_supports_plugin_variant())
        log_error ("CPU does not support SIMD version of the plugin. ");

    // Once per process, however many instances the host makes.
    if (simd_test_failed())
        log_error ("Implementation error(s) in SIMD. ");

    chunk_midi.ensureSize (512);
    carried_midi.ensureSize (512);
    startTimer (1000);
}

PluginProcessor::~PluginProcessor()
{
    Receiver::disconnect();
    stopTimer();
    bypass.reset();
    chunk_midi.clear();
    user_message.reset();
    playhead.reset();
    juce_undo_manager = nullptr;
    undo_manager.reset();
    settings.reset();
}

std::shared_ptr<HostBoolParameter> PluginProcessor::create_bypass_parameter (bool default_value)
{
    return std::make_shared<HostBoolParameter> (juce::ParameterID { "byps", 1 }, "Bypass", default_value);
}

void PluginProcessor::prepareToPlay (double sample_rate, int max_samples_per_block)
{
    log ("prepareToPlay: sample_rate=" + juce::String (sample_rate, 10)
         + "max_samples_per_block=" + juce::String (max_samples_per_block));

    auto model = get_model();
    if (model != nullptr)
        ready_model (*model, sample_rate);

    // The host reads the latency once the instance is active, and may render at once: it hears
    // of it here, before the first block, not a timer tick later. No block runs while the host
    // prepares, so the model may be asked as the audio callback asks it.
    const juce::ScopedLock held (latency_report_lock);
    prepared = true;
    if (model != nullptr)
        _latency_samples = host_latency (model->get_latency_samples());
    report_latency();
}

int PluginProcessor::engine_factor (double host_rate) noexcept
{
    if (host_rate <= 0.0 || host_rate >= lowest_engine_rate)
        return 1;
    for (const int factor : { 2, 3, 4, 6, 8, 12 })
        if (host_rate * factor >= low_rate_engine_rate)
            return factor;
    return Decimator::max_factor;
}

int PluginProcessor::host_latency (int model_samples) const noexcept
{
    const int factor = get_engine_factor();
    if (factor == 1)
        return model_samples;
    return (int) std::lround ((double) model_samples / factor) + Decimator::latency_for (factor);
}

void PluginProcessor::ready_model (Model& model, double host_rate)
{
    const int factor = engine_factor (host_rate);
    model.prepare_to_play (host_rate * factor);
    decimator.prepare (factor);
    engine_factor_now.store (factor, std::memory_order_relaxed);
    if (playhead != nullptr)
        playhead->samples_per_host_sample = factor;
    rate_readied = host_rate;
}

void PluginProcessor::report_latency_before_prepare (double rate)
{
    auto model = get_model();
    if (model == nullptr)
        return;

    if (rate != rate_readied)
        ready_model (*model, rate);
    const juce::ScopedLock held (latency_report_lock);
    _latency_samples = host_latency (model->get_latency_samples());
    // Held for the host's next read; a host that listens already hears of a change (the
    // framework's client passes a latency change on from the setup).
    setLatencySamples (_latency_samples.load());
    reported_latency = _latency_samples.load();
}

void PluginProcessor::processing_set_up (double sample_rate)
{
    // Hosts set up only an inactive instance, on which no block runs; one that sets up an
    // active instance anyway hears of the rate at its next prepare.
    if (! prepared)
        report_latency_before_prepare (sample_rate);
}

int PluginProcessor::latency_for_host()
{
    // Before the activation the host reads the latency as the model finds it now, a state set
    // since included, at the rate set up; it is announced with the activation. From the
    // activation on, the one last reported, as every change is announced.
    return prepared ? getLatencySamples() : _latency_samples.load();
}

void PluginProcessor::set_latency_samples (int samples)
{
    _latency_samples = host_latency (samples);

    // A change the message thread makes (the limiter switched from the editor or the host's
    // controller) reaches the host at once, before the next block it processes. So does the end
    // of a state load on another thread (the host's own, or its audio thread between blocks: a
    // load is no real-time work): the host reads the new sound's latency right after the state
    // set returns, and the framework's client posts the one restart request to the message
    // thread. Nothing else calls this off the message thread. Hosts that want the latency from
    // the block hear it there.
    if (report_while_processing)
        return;

    const juce::ScopedLock held (latency_report_lock);
    if (_latency_samples.load() == reported_latency || ! prepared)
        return;
    report_latency();
    log_static ("Report latency _latency_samples.get_value()=" + juce::String (_latency_samples.load()));
}

void PluginProcessor::releaseResources()
{
    // A host deactivates the instance before it tears it down, and the teardown empties the
    // processor's listener list from the host's thread. On Linux the wrapper's own message thread
    // runs our timer until the host's run loop takes over, so a latency report there could walk
    // that list while it changes: once this returns, none is under way and none starts.
    const juce::ScopedLock held (latency_report_lock);
    prepared = false;
}

void PluginProcessor::reset()
{
    if (auto model = get_model())
        model->release_resources();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A stack overflow on the audio thread still leaves a crash record (only looks after the
    // first block), and the record names the section.
    CrashHandler::prepare_thread();
    const ScopedBreadcrumb section ("audio: host block");

    // get_model() hands out a shared pointer; the model outlives every audio callback, so the
    // copy is never the last one and nothing is freed here.
    auto model = get_model();
    if (model == nullptr)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    _latency_samples = host_latency (model->get_latency_samples());
    if (report_while_processing)
        report_latency();

    const juce::ScopedNoDenormals no_denormals;

    const int num_samples = buffer.getNumSamples();
    if (num_samples > 0)
        playhead->update (num_samples);

    const int num_channels = buffer.getNumChannels();
    float* left = num_channels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = num_channels > 1 ? buffer.getWritePointer (1) : nullptr;

    const bool active = bypass == nullptr || ! bypass->get();

    // Hosts do not all clear the output before the call: a bypassed or partly unrendered block
    // must still leave silence behind.
    if (! active)
        buffer.clear();

    // A block without samples has nowhere to play its events: they wait for the next block.
    if (num_samples <= 0)
    {
        for (const auto event : midi)
            carried_midi.addEvent (event.data, event.numBytes, event.samplePosition);
        midi.clear();
        return;
    }

    if (const int factor = get_engine_factor(); factor > 1)
    {
        process_at_multiple (*model, midi, left, right, num_samples, active, factor);
        for (int ch = 2; ch < num_channels; ++ch)
            buffer.clear (ch, 0, num_samples);
        midi.clear();
        return;
    }

    // Sound the model rendered ahead of this block's time (the fade-out before a change of state
    // that the host made on this thread) comes first; the block's events then wait for the first
    // sub-block rendered after it.
    const int ahead = model->take_rendered_ahead (active ? left : nullptr, active ? right : nullptr, num_samples);
    if (ahead >= num_samples)
    {
        for (const auto event : midi)
            carried_midi.addEvent (event.data, event.numBytes, 0);
        midi.clear();
        for (int ch = 2; ch < num_channels; ++ch)
            buffer.clear (ch, 0, num_samples);
        return;
    }

    int start = ahead;
    int remaining = num_samples - ahead;
    while (remaining > 0)
    {
        // Sub-blocks end on the model's grid, carried across host blocks, so that what the
        // engine does once per cell falls on the same samples whatever the host's block.
        const int n = std::min (model->samples_left_in_cell (sub_block_size), remaining);
        const bool first = start == ahead, last = remaining == n;

        take_chunk_events (midi, start, n, first, last, num_samples, 1);
        model->process_block (chunk_midi, n);

        if (active)
        {
            if (left != nullptr)
                juce::FloatVectorOperations::copy (left + start, model->output_left.data(), n);
            if (right != nullptr)
                juce::FloatVectorOperations::copy (right + start, model->output_right.data(), n);
        }

        start += n;
        remaining -= n;
    }

    // Channels beyond the stereo pair carry nothing of ours.
    for (int ch = 2; ch < num_channels; ++ch)
        buffer.clear (ch, 0, num_samples);

    midi.clear();
}

void PluginProcessor::process_at_multiple (Model& model, juce::MidiBuffer& midi, float* left, float* right, int num_samples,
                                           bool active, int factor) noexcept
{
    // The block as the model's samples: every host sample is `factor` of them, and the
    // decimator turns each group of `factor` back into one, so every block leaves it at a
    // group's start.
    const int total = num_samples * factor;
    int written = 0;

    // The sound rendered ahead comes first, as at the host's rate.
    int ahead = 0;
    while (ahead < total)
    {
        const int want = std::min (ahead_piece, total - ahead);
        const int k = model.take_rendered_ahead (ahead_left.data(), ahead_right.data(), want);
        if (k <= 0)
            break;
        written += bring_down (ahead_left.data(), ahead_right.data(), k, left, right, written, active);
        ahead += k;
        if (k < want)
            break;
    }
    if (ahead >= total)
    {
        for (const auto event : midi)
            carried_midi.addEvent (event.data, event.numBytes, 0);
        return;
    }

    int start = ahead;
    int remaining = total - ahead;
    while (remaining > 0)
    {
        const int n = std::min (model.samples_left_in_cell (sub_block_size), remaining);
        const bool first = start == ahead, last = remaining == n;

        take_chunk_events (midi, start, n, first, last, num_samples, factor);
        model.process_block (chunk_midi, n);
        written += bring_down (model.output_left.data(), model.output_right.data(), n, left, right, written, active);

        start += n;
        remaining -= n;
    }
    jassert (written == num_samples);
}

void PluginProcessor::take_chunk_events (const juce::MidiBuffer& midi, int start, int n, bool first, bool last, int num_samples,
                                         int factor) noexcept
{
    // An event at host sample p falls on the model's sample p x factor, the first of its group.
    // Events outside the block (a host may put a note-off at the block's length) are moved into
    // its first or last sample, never dropped: a lost note-off would hang its note.
    chunk_midi.clear();
    if (first)
    {
        for (const auto event : carried_midi)
            chunk_midi.addEvent (event.data, event.numBytes, 0);
        carried_midi.clear();
    }
    for (auto it = first ? midi.cbegin() : midi.findNextSamplePosition ((start + factor - 1) / factor); it != midi.cend(); ++it)
    {
        const auto event = *it;
        const int at = juce::jlimit (-1, num_samples, event.samplePosition) * factor;
        if (! last && at >= start + n)
            break;
        chunk_midi.addEvent (event.data, event.numBytes, juce::jlimit (0, n - 1, at - start));
    }
}

int PluginProcessor::bring_down (const float* l, const float* r, int n, float* left, float* right, int at, bool active) noexcept
{
    float* out_left = active && left != nullptr ? left + at : unheard_left.data();
    float* out_right = active && right != nullptr ? right + at : unheard_right.data();
    return decimator.process (l, r, n, out_left, out_right);
}

void PluginProcessor::report_latency()
{
    const int latency = _latency_samples.load();
    if (latency == reported_latency || ! prepared)
        return;

    setLatencySamples (latency);
    reported_latency = latency;
}

void PluginProcessor::report_latency_from_timer()
{
    if (_latency_samples.load() == reported_latency)
        return;

    auto report = [this] {
        const juce::ScopedLock held (latency_report_lock);
        report_latency();
        log_static ("Report latency _latency_samples.get_value()=" + juce::String (_latency_samples.load()));
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        report();
    else
        juce::MessageManager::callAsync ([weak = juce::WeakReference<PluginProcessor> (this), report] {
            if (weak != nullptr)
                report();
        });
}

void PluginProcessor::timerCallback()
{
    if (settings != nullptr)
        settings->reload();

    if (! report_while_processing)
        report_latency_from_timer();

    announce_refused_values();
}

void PluginProcessor::announce_refused_values()
{
    // A refusal happens inside the framework's own change call, which drops any report made
    // from within it: the kept value goes out here, outside it, on the message thread, where the
    // framework's controller hands it to the host as the parameter's value.
    for (auto* parameter : getParameters())
    {
        bool refused = false;
        if (auto* p = dynamic_cast<HostFloatParameter*> (parameter))
            refused = p->take_refused();
        else if (auto* b = dynamic_cast<HostBoolParameter*> (parameter))
            refused = b->take_refused();
        if (refused)
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input = layout.getMainInputChannelSet();
    const auto output = layout.getMainOutputChannelSet();

    if (input.isDisabled() && output.isDisabled())
        return true;

    return output == juce::AudioChannelSet::stereo() && input.size() == 0;
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    log ("received call for getStateInformation");
    if (auto model = get_model())
        model->get_state_information (destination);
}

void PluginProcessor::setStateInformation (const void* data, int size)
{
    log ("received call for set_plugin_state");
    if (auto model = get_model())
        model->set_state_information (data, size);
}

} // namespace tessaron
