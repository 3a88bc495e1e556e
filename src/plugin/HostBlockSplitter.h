#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <atomic>

namespace tessaron
{

/** The audio face the instance shows a VST3 host. It hands every call on to the framework's own
    processor, except that a block longer than the host prepared for is processed as pieces of at
    most the prepared size, each with its own events, parameter points and transport position:
    the framework renders into a scratch buffer of the prepared size and copies it to the host
    after the call, so a longer block would run past that buffer. A negative count is refused.
    The object lives inside the processor and shares the framework component's reference count.
    Audio thread: process, which allocates nothing. */
class HostBlockSplitter final : public Steinberg::Vst::IAudioProcessor
{
public:
    /** What the splitter tells the processor it fronts of the host's setup, and asks it of the
        latency, where the framework's client gives the processor no call of its own. */
    struct Frame
    {
        virtual ~Frame() = default;
        /** The host has set up processing at this rate; the instance is not active. Called on
            the host's thread right after the framework's client took the rate. */
        virtual void processing_set_up (double sample_rate) = 0;
        /** The latency the host reads when it asks the instance. */
        virtual int latency_for_host() = 0;
    };

    HostBlockSplitter (juce::AudioProcessor& processor, Frame& frame);

    /** Answers a query of the framework's component for the audio interface: itself (with a
        reference added) in front of the component's own, which it finds through the playhead
        the framework's client installs, the component itself. kNoInterface for any other
        interface, or when no such component hosts the processor. */
    Steinberg::tresult answer_query (const Steinberg::TUID iid, void** obj);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 num_ins,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 num_outs) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolic_sample_size) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    /** Buses and channels a split block can carry; a host that sends more (this instrument has
        one stereo output) gets silence for the block. */
    static constexpr int max_buses = 8;
    static constexpr int max_channels = 64;

private:
    /** The events of one piece of the host's list, offsets counted from the piece's start. Events
        before the block go to the first piece, those at or past its end to the last. */
    class EventSlice final : public Steinberg::Vst::IEventList
    {
    public:
        void set (Steinberg::Vst::IEventList* source, int start, int end, bool first, bool last) noexcept;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }

    private:
        bool inside (Steinberg::int32 offset) const noexcept;

        Steinberg::Vst::IEventList* source = nullptr;
        int start = 0, end = 0;
        bool first = false, last = false;
        Steinberg::int32 count = 0;
        // The source index of the slice's event last handed out: reading in order costs one
        // step per event.
        Steinberg::int32 cursor_index = -1, cursor_source = -1;
    };

    /** One queue's points inside a piece, offsets counted from the piece's start. */
    class QueueSlice final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        void set (Steinberg::Vst::IParamValueQueue* source, Steinberg::int32 first_point, Steinberg::int32 count,
                  int start) noexcept;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

    private:
        Steinberg::Vst::IParamValueQueue* source = nullptr;
        Steinberg::int32 first_point = 0, count = 0;
        int start = 0;
    };

    /** The host's parameter changes that fall into one piece: each queue with points there, with
        only those points. */
    class ChangesSlice final : public Steinberg::Vst::IParameterChanges
    {
    public:
        void set (Steinberg::Vst::IParameterChanges* source, int start, int end, bool first, bool last) noexcept;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
        {
            return nullptr;
        }

    private:
        /** The range of the queue's points inside the piece; false when there is none. */
        bool points_inside (Steinberg::Vst::IParamValueQueue& queue, Steinberg::int32& first_point,
                            Steinberg::int32& n) const noexcept;

        Steinberg::Vst::IParameterChanges* source = nullptr;
        int start = 0, end = 0;
        bool first = false, last = false;
        Steinberg::int32 count = 0;
        Steinberg::int32 cursor_index = -1, cursor_source = -1;
        // The framework reads one queue at a time; a few in turn leave room for a reader that
        // keeps the previous one a little longer.
        std::array<QueueSlice, 4> queues;
        size_t next_queue = 0;
    };

    Steinberg::tresult process_in_pieces (Steinberg::Vst::ProcessData& data, int limit);
    void clear_outputs (Steinberg::Vst::ProcessData& data, int start, int n) const noexcept;
    /** The host's transport as it stands `offset` samples into the block: a playing loop that
        ends within the block starts again at its start, as the host would have moved it. */
    static Steinberg::Vst::ProcessContext advanced (const Steinberg::Vst::ProcessContext& context, int offset) noexcept;
    /** Samples from the transport's position to the end of its loop, when it plays one that the
        position has not passed; 0 otherwise. A piece ends there, so the next starts at the
        loop's start. */
    static int samples_to_loop_end (const Steinberg::Vst::ProcessContext& context) noexcept;

    juce::AudioProcessor& processor;
    Frame& frame;
    // The framework's component, found at the first query; its reference count is ours.
    std::atomic<Steinberg::Vst::IAudioProcessor*> inner { nullptr };
    std::atomic<Steinberg::Vst::IComponent*> component { nullptr };

    EventSlice events;
    ChangesSlice changes;
    Steinberg::Vst::ProcessContext context {};
    std::array<Steinberg::Vst::AudioBusBuffers, max_buses> inputs {}, outputs {};
    std::array<void*, max_channels> input_channels {}, output_channels {};
};

} // namespace tessaron
