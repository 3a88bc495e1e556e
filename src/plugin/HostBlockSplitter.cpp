/*
 * Stands between the host and the framework's VST3 processor and cuts blocks longer than the
 * processor's prepared size into pieces. answer_query() finds the inner processor and hands out
 * this object in its place; most calls then pass straight through. For a long block,
 * process_in_pieces() moves the channel pointers and the transport context on for each piece, and
 * shows the inner processor only the events and parameter points that fall inside it. The slices,
 * pointer arrays and context are members reused for each piece, so what they hold is good only
 * during the inner process call, and process() must not run on two threads at once.
 */
#include "plugin/HostBlockSplitter.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaron
{

using namespace Steinberg;

namespace
{
bool same_iid (const TUID a, const TUID b) noexcept
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

// The slices answer only for their own interface and the base one; no reference is counted here.
tresult answer_self (FUnknown* self, const TUID iid, const TUID own, void** obj) noexcept
{
    if (same_iid (iid, own) || same_iid (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

HostBlockSplitter::HostBlockSplitter (juce::AudioProcessor& p, Frame& f)
    : processor (p),
      frame (f)
{
}

// Offers this object for the audio processor interface only; for any other it reports no
// interface. The forwarding methods below use inner without a test, so a query must have succeeded
// before they are called.
tresult HostBlockSplitter::answer_query (const TUID iid, void** obj)
{
    *obj = nullptr;
    if (! same_iid (iid, Vst::IAudioProcessor::iid))
        return kNoInterface;

    if (inner == nullptr)
    {
        // The framework's VST3 client makes its component the processor's playhead. Hosts may
        // ask from several threads at once: each finds the same component.
        auto* head = processor.getPlayHead();
        auto* found_inner = dynamic_cast<Vst::IAudioProcessor*> (head);
        auto* found_component = dynamic_cast<Vst::IComponent*> (head);
        if (found_inner == nullptr || found_component == nullptr)
            return kNoInterface;
        // The component is set before inner: a thread that finds inner set skips this block and
        // goes straight to addRef(), which needs the component.
        component = found_component;
        inner = found_inner;
    }

    addRef();
    *obj = static_cast<Vst::IAudioProcessor*> (this);
    return kResultOk;
}

// Passes queries to the component, so that the host sees one object with one identity, whichever
// interface it asks through.
tresult HostBlockSplitter::queryInterface (const TUID iid, void** obj)
{
    if (component == nullptr)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return component.load()->queryInterface (iid, obj);
}

// The component's count serves for this object too. Before one is found there is nothing to count,
// and the answer is a constant 1.
uint32 HostBlockSplitter::addRef()
{
    return component != nullptr ? component.load()->addRef() : 1;
}

uint32 HostBlockSplitter::release()
{
    return component != nullptr ? component.load()->release() : 1;
}

tresult HostBlockSplitter::setBusArrangements (Vst::SpeakerArrangement* ins, int32 num_ins, Vst::SpeakerArrangement* outs,
                                               int32 num_outs)
{
    return inner.load()->setBusArrangements (ins, num_ins, outs, num_outs);
}

tresult HostBlockSplitter::getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement)
{
    return inner.load()->getBusArrangement (dir, index, arrangement);
}

tresult HostBlockSplitter::canProcessSampleSize (int32 size)
{
    return inner.load()->canProcessSampleSize (size);
}
uint32 HostBlockSplitter::getLatencySamples()
{
    // Taken from the frame rather than the inner processor; a negative latency is reported as 0.
    return (uint32) std::max (0, frame.latency_for_host());
}
tresult HostBlockSplitter::setupProcessing (Vst::ProcessSetup& setup)
{
    // A host may read the latency between its setup and its activation (the framework's own
    // hosting does), and the processor hears of the rate only at the activation: it is told here.
    const auto result = inner.load()->setupProcessing (setup);
    // The frame hears only of a rate that the inner processor accepted.
    if (result == kResultTrue && setup.sampleRate > 0.0)
        frame.processing_set_up (setup.sampleRate);
    return result;
}
tresult HostBlockSplitter::setProcessing (TBool state)
{
    return inner.load()->setProcessing (state);
}
uint32 HostBlockSplitter::getTailSamples()
{
    return inner.load()->getTailSamples();
}

tresult HostBlockSplitter::process (Vst::ProcessData& data)
{
    if (data.numSamples < 0)
        return kInvalidArgument;

    // The framework prepares its scratch buffer for the block size it hands the processor.
    const int limit = processor.getBlockSize();
    // Blocks that fit, empty ones included, go through untouched with the host's own lists.
    // Without a prepared size there is no limit to cut by, so the block passes whole.
    if (limit <= 0 || data.numSamples <= limit)
        return inner.load()->process (data);

    return process_in_pieces (data, limit);
}

// Runs the inner processor over the block piece by piece. With 1000 samples and a limit of 512 the
// pieces are 512 and 488. If a loop longer than the block ends 300 samples in, they are 300, 512
// and 188.
tresult HostBlockSplitter::process_in_pieces (Vst::ProcessData& data, int limit)
{
    const int total = data.numSamples;
    // The copies live in arrays of fixed size. The bus counts are checked before the loops read
    // any bus, and the channel totals before any pointer is written.
    const bool in_range = data.numInputs >= 0 && data.numInputs <= max_buses && data.numOutputs >= 0
                       && data.numOutputs <= max_buses;
    int channels_in = 0, channels_out = 0;
    for (int b = 0; in_range && b < data.numInputs; ++b)
        channels_in += std::max (0, (int) data.inputs[b].numChannels);
    for (int b = 0; in_range && b < data.numOutputs; ++b)
        channels_out += std::max (0, (int) data.outputs[b].numChannels);

    if (! in_range || channels_in > max_channels || channels_out > max_channels)
    {
        // The outputs are cleared so that the host does not play whatever its buffers held before.
        clear_outputs (data, 0, total);
        return kResultFalse;
    }

    const bool doubles = data.symbolicSampleSize == Vst::kSample64;
    const size_t sample_bytes = doubles ? sizeof (double) : sizeof (float);
    const auto* context_in = data.processContext;
    tresult result = kResultOk;

    for (int start = 0, n = 0; start < total; start += n)
    {
        n = std::min (limit, total - start);
        if (context_in != nullptr)
        {
            // Worked out afresh from the host's context with the full offset, so that rounding
            // does not add up from piece to piece.
            context = advanced (*context_in, start);
            if (const int to_end = samples_to_loop_end (context); to_end > 0)
                n = std::min (n, to_end);
        }
        // The outer pieces also take events and points whose offsets lie outside the block, so
        // that none is lost.
        const bool first = start == 0, last = start + n >= total;
        auto piece = data;
        piece.numSamples = n;

        // The same channels from the piece's first sample on.
        const auto place = [&] (Vst::AudioBusBuffers* source, int buses, std::array<Vst::AudioBusBuffers, max_buses>& bus_copies,
                                std::array<void*, max_channels>& pointers) -> Vst::AudioBusBuffers* {
            if (source == nullptr)
                return nullptr;
            int used = 0;
            for (int b = 0; b < buses; ++b)
            {
                // The host's bus structures are copied and only the copies get moved pointers; the
                // host's own stay as they were.
                bus_copies[(size_t) b] = source[b];
                auto** channels = doubles ? reinterpret_cast<void**> (source[b].channelBuffers64)
                                          : reinterpret_cast<void**> (source[b].channelBuffers32);
                // A bus without a channel array keeps its null pointer and uses up none of the
                // pointer array.
                if (channels == nullptr)
                    continue;
                void** moved = pointers.data() + used;
                // The offset is in bytes because the pointers are untyped: start 512 with 32-bit
                // samples moves each by 2048 bytes. Null channels stay null instead of becoming
                // bad addresses.
                for (int c = 0; c < source[b].numChannels; ++c)
                    moved[c] = channels[c] != nullptr ? static_cast<char*> (channels[c]) + (size_t) start * sample_bytes
                                                      : nullptr;
                used += source[b].numChannels;
                if (doubles)
                    bus_copies[(size_t) b].channelBuffers64 = reinterpret_cast<Vst::Sample64**> (moved);
                else
                    bus_copies[(size_t) b].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (moved);
            }
            return bus_copies.data();
        };
        // Inputs and outputs need separate arrays, as both are in use during the same call.
        piece.inputs = place (data.inputs, data.numInputs, inputs, input_channels);
        piece.outputs = place (data.outputs, data.numOutputs, outputs, output_channels);

        if (data.inputEvents != nullptr)
        {
            // Absent lists are left null in the piece; a slice is set only on a list that exists,
            // since it reads its source at once.
            events.set (data.inputEvents, start, start + n, first, last);
            piece.inputEvents = &events;
        }
        if (data.inputParameterChanges != nullptr)
        {
            changes.set (data.inputParameterChanges, start, start + n, first, last);
            piece.inputParameterChanges = &changes;
        }
        if (context_in != nullptr)
            piece.processContext = &context;

        const auto answer = inner.load()->process (piece);
        // A failed piece does not stop the rest, so the whole block is still worked through; the
        // last failure is what the host gets.
        if (answer != kResultOk)
            result = answer;
    }

    return result;
}

// Writes n zeros from start on into each output channel, in the block's sample format. It walks
// the host's own structures rather than the copies, so it also works when there are more buses
// than the copies can hold.
void HostBlockSplitter::clear_outputs (Vst::ProcessData& data, int start, int n) const noexcept
{
    if (data.outputs == nullptr || data.numOutputs < 0)
        return;
    const bool doubles = data.symbolicSampleSize == Vst::kSample64;
    for (int b = 0; b < data.numOutputs; ++b)
    {
        const auto& bus = data.outputs[b];
        for (int c = 0; c < bus.numChannels; ++c)
        {
            if (doubles && bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                std::fill_n (bus.channelBuffers64[c] + start, n, 0.0);
            else if (! doubles && bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr)
                std::fill_n (bus.channelBuffers32[c] + start, n, 0.0f);
        }
    }
}

namespace
{
/** Whether the host's transport plays a loop of some length. */
bool loops (const Vst::ProcessContext& c) noexcept
{
    using Ctx = Vst::ProcessContext;
    // The end must lie past the start: advanced() divides by the loop's length, which therefore
    // has to be above zero.
    return (c.state & Ctx::kCycleActive) != 0 && (c.state & Ctx::kPlaying) != 0 && c.cycleEndMusic > c.cycleStartMusic;
}
} // namespace

// Gives the context as it stands offset samples later. Fields marked as valid by a flag are moved
// only when the flag is set, and the musical position also needs the tempo and the sample rate.
Vst::ProcessContext HostBlockSplitter::advanced (const Vst::ProcessContext& c, int offset) noexcept
{
    auto r = c;
    if (offset == 0)
        return r;

    using Ctx = Vst::ProcessContext;
    r.projectTimeSamples += offset;
    if ((c.state & Ctx::kContTimeValid) != 0)
        r.continousTimeSamples += offset;
    // In nanoseconds: 512 samples at 48000 Hz add 10666667.
    if ((c.state & Ctx::kSystemTimeValid) != 0 && c.sampleRate > 0.0)
        r.systemTime += (int64) std::llround ((double) offset / c.sampleRate * 1.0e9);

    if ((c.state & Ctx::kProjectTimeMusicValid) != 0 && (c.state & Ctx::kTempoValid) != 0 && c.sampleRate > 0.0)
    {
        // At 120 quarters a minute and 48000 Hz this is 1/24000 of a quarter.
        const double quarters_per_sample = c.tempo / 60.0 / c.sampleRate;
        r.projectTimeMusic += (double) offset * quarters_per_sample;

        // A loop the position runs past starts again: the position goes back by whole loops, in
        // quarters and in samples (the continuous time runs on).
        const double loop = c.cycleEndMusic - c.cycleStartMusic;
        // Only a position that began before the loop's end wraps; one that starts beyond it plays
        // on.
        if (loops (c) && c.projectTimeMusic < c.cycleEndMusic && r.projectTimeMusic >= c.cycleEndMusic
            && quarters_per_sample > 0.0)
        {
            // With a loop from 4 to 8, a position of 8.5 becomes 4.5. At 1/24000 of a quarter per
            // sample, the sample position goes back by 4 quarters, or 96000 samples.
            const double wrapped = c.cycleStartMusic + std::fmod (r.projectTimeMusic - c.cycleEndMusic, loop);
            r.projectTimeSamples -= (Vst::TSamples) std::llround ((r.projectTimeMusic - wrapped) / quarters_per_sample);
            r.projectTimeMusic = wrapped;
        }

        // The last bar's start moves by whole bars as the position passes them, either way.
        if ((c.state & Ctx::kBarPositionValid) != 0 && (c.state & Ctx::kTimeSigValid) != 0 && c.timeSigNumerator > 0
            && c.timeSigDenominator > 0)
        {
            // A bar's length in quarters: 4 for 4/4, 3 for 6/8.
            const double bar = 4.0 * c.timeSigNumerator / c.timeSigDenominator;
            // The count is negative after a jump back: from a bar start of 4 in 4/4, a position of
            // 0.5 gives -1 and the bar start becomes 0. The small addition keeps a position that
            // rounding left just short of a bar line from counting as the bar before.
            const double bars = std::floor ((r.projectTimeMusic - c.barPositionMusic) / bar + 1.0e-9);
            if (bars != 0.0)
                r.barPositionMusic = c.barPositionMusic + bars * bar;
        }
    }
    return r;
}

// Samples from the context's position to the loop's end, or 0 when there is no end to cut at: no
// active loop, a missing or unusable position, tempo or rate, or a position already at or past the
// end.
int HostBlockSplitter::samples_to_loop_end (const Vst::ProcessContext& c) noexcept
{
    using Ctx = Vst::ProcessContext;
    if (! loops (c) || (c.state & Ctx::kProjectTimeMusicValid) == 0 || (c.state & Ctx::kTempoValid) == 0 || c.sampleRate <= 0.0
        || c.tempo <= 0.0 || c.projectTimeMusic >= c.cycleEndMusic)
        return 0;
    // Half a quarter before the end at 120 quarters a minute and 48000 Hz gives 12000 samples.
    const double samples = (c.cycleEndMusic - c.projectTimeMusic) * 60.0 / c.tempo * c.sampleRate;
    // The first sample at or past the loop's end; a piece of at least one sample.
    const double whole = std::ceil (samples - 1.0e-6);
    // A distance too large for an int counts as no cut. The lower bound of 1 matters to the
    // caller's loop, which would not move on with a piece of no samples.
    return whole >= 2147483647.0 ? 0 : std::max (1, (int) whole);
}

//==================================================================================================

void HostBlockSplitter::EventSlice::set (Vst::IEventList* source_, int start_, int end_, bool first_, bool last_) noexcept
{
    source = source_;
    start = start_;
    end = end_;
    first = first_;
    last = last_;
    // The cursor belongs to the previous piece's range and must not be carried over.
    cursor_index = cursor_source = -1;
    count = 0;

    const int32 total = source->getEventCount();
    // Counts the events of this piece in advance, by the same test that getEvent() applies, so
    // that the indices 0 to count - 1 match what it finds.
    for (int32 i = 0; i < total; ++i)
    {
        Vst::Event e {};
        if (source->getEvent (i, e) == kResultOk && inside (e.sampleOffset))
            ++count;
    }
}

bool HostBlockSplitter::EventSlice::inside (int32 offset) const noexcept
{
    // The end is exclusive, so an event at offset 512 belongs to the piece starting there and not
    // to the one before. The first piece also takes earlier offsets, and the last one later
    // offsets.
    return (offset >= start || first) && (offset < end || last);
}

tresult HostBlockSplitter::EventSlice::queryInterface (const TUID iid, void** obj)
{
    return answer_self (this, iid, Vst::IEventList::iid, obj);
}

tresult HostBlockSplitter::EventSlice::getEvent (int32 index, Vst::Event& e)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;

    // From the last event handed out when reading on, else from the list's start.
    int32 at = index > cursor_index ? cursor_index : -1;
    int32 i = index > cursor_index ? cursor_source : -1;
    const int32 total = source->getEventCount();
    while (++i < total)
    {
        if (source->getEvent (i, e) != kResultOk || ! inside (e.sampleOffset))
            continue;
        if (++at == index)
        {
            cursor_index = index;
            cursor_source = i;
            // Offsets become relative to the piece and are held inside it: in a last piece from
            // 512 to 1000, offset 600 becomes 88 and a stray 1005 becomes 487.
            e.sampleOffset = juce::jlimit (0, end - start - 1, e.sampleOffset - start);
            return kResultOk;
        }
    }
    // Reached only when the source now yields fewer events than set() counted.
    return kResultFalse;
}

//==================================================================================================

void HostBlockSplitter::QueueSlice::set (Vst::IParamValueQueue* source_, int32 first_point_, int32 count_, int start_) noexcept
{
    source = source_;
    first_point = first_point_;
    count = count_;
    start = start_;
}

tresult HostBlockSplitter::QueueSlice::queryInterface (const TUID iid, void** obj)
{
    return answer_self (this, iid, Vst::IParamValueQueue::iid, obj);
}

Vst::ParamID HostBlockSplitter::QueueSlice::getParameterId()
{
    return source != nullptr ? source->getParameterId() : 0;
}

tresult HostBlockSplitter::QueueSlice::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (source == nullptr || index < 0 || index >= count)
        return kInvalidArgument;
    // Index 0 is the piece's first point, not the queue's.
    const auto answer = source->getPoint (first_point + index, offset, value);
    // A point from before the piece, which the first piece may hold, lands on its first sample.
    offset = std::max<int32> (0, offset - start);
    return answer;
}

//==================================================================================================

void HostBlockSplitter::ChangesSlice::set (Vst::IParameterChanges* source_, int start_, int end_, bool first_,
                                           bool last_) noexcept
{
    source = source_;
    start = start_;
    end = end_;
    first = first_;
    last = last_;
    cursor_index = cursor_source = -1;
    count = 0;

    const int32 total = source->getParameterCount();
    for (int32 q = 0; q < total; ++q)
    {
        int32 from = 0, n = 0;
        // Parameters without a point in this piece are left out of the count, so the inner
        // processor does not meet empty queues.
        if (auto* queue = source->getParameterData (q); queue != nullptr && points_inside (*queue, from, n))
            ++count;
    }
}

// Finds the run of points belonging to the piece and returns whether there is one. For offsets
// 100, 600 and 900 and a last piece from 512 to 1000, first_point is 1 and n is 2.
bool HostBlockSplitter::ChangesSlice::points_inside (Vst::IParamValueQueue& queue, int32& first_point, int32& n) const noexcept
{
    // A queue's points come in time order.
    first_point = -1;
    n = 0;
    const int32 points = queue.getPointCount();
    for (int32 k = 0; k < points; ++k)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (queue.getPoint (k, offset, value) != kResultOk)
            continue;
        if ((offset >= start || first) && (offset < end || last))
        {
            if (first_point < 0)
                first_point = k;
            // The length is measured from the first match, so an unreadable point between two
            // matches stays in the run and the indices still line up with the source.
            n = k - first_point + 1;
        }
    }
    return n > 0;
}

tresult HostBlockSplitter::ChangesSlice::queryInterface (const TUID iid, void** obj)
{
    return answer_self (this, iid, Vst::IParameterChanges::iid, obj);
}

// Finds the index-th queue that has points in the piece, skipping the same queues that set()
// skipped, and returns it wrapped in a slice. The cursor saves a new search when the indices rise.
Vst::IParamValueQueue* HostBlockSplitter::ChangesSlice::getParameterData (int32 index)
{
    if (index < 0 || index >= count)
        return nullptr;

    int32 at = index > cursor_index ? cursor_index : -1;
    int32 q = index > cursor_index ? cursor_source : -1;
    const int32 total = source->getParameterCount();
    while (++q < total)
    {
        auto* queue = source->getParameterData (q);
        int32 from = 0, n = 0;
        if (queue == nullptr || ! points_inside (*queue, from, n))
            continue;
        if (++at == index)
        {
            cursor_index = index;
            cursor_source = q;
            // The slices are handed out in turn from a fixed array, so nothing is allocated. A
            // returned pointer keeps its content until queues.size() further successful calls
            // bring the turn back to it.
            auto& slice = queues[next_queue];
            next_queue = (next_queue + 1) % queues.size();
            slice.set (queue, from, n, start);
            return &slice;
        }
    }
    return nullptr;
}

} // namespace tessaron
