/*
 * Copies the host's transport position into plain fields once per block and derives two events
 * from it: a start pulse and a position jump. to_position_record flattens the host's optional
 * values, then update stores them, compares the playing state with that of earlier blocks, and
 * compares the position with where the last playing block should have ended.
 */
#include "foundation/app/Playhead.h"

namespace tessaron
{

juce::AudioPlayHead::CurrentPositionInfo to_position_record (const juce::AudioPlayHead::PositionInfo& info)
{
    juce::AudioPlayHead::CurrentPositionInfo r;

    if (const auto sig = info.getTimeSignature())
    {
        r.timeSigNumerator = sig->numerator;
        r.timeSigDenominator = sig->denominator;
    }

    if (const auto loop = info.getLoopPoints())
    {
        r.ppqLoopStart = loop->ppqStart;
        r.ppqLoopEnd = loop->ppqEnd;
    }

    if (const auto frame = info.getFrameRate())
        r.frameRate = *frame;
    if (const auto seconds = info.getTimeInSeconds())
        r.timeInSeconds = *seconds;
    if (const auto barStart = info.getPpqPositionOfLastBarStart())
        r.ppqPositionOfLastBarStart = *barStart;
    if (const auto ppq = info.getPpqPosition())
        r.ppqPosition = *ppq;
    if (const auto origin = info.getEditOriginTime())
        r.editOriginTime = *origin;
    if (const auto bpm = info.getBpm())
        r.bpm = *bpm;
    if (const auto samples = info.getTimeInSamples())
        r.timeInSamples = *samples;

    r.isPlaying = info.getIsPlaying();
    r.isRecording = info.getIsRecording();
    r.isLooping = info.getIsLooping();
    return r;
}

Playhead::Playhead (juce::AudioProcessor& p)
    : processor (p)
{
}

void Playhead::update (int n)
{
    auto* host = processor.getPlayHead();

    if (host == nullptr)
    {
        // Only the flag changes: tempo, position and playing state keep the values of the last
        // valid block.
        is_valid = false;
        return;
    }

    const auto info = host->getPosition();

    if (! info.hasValue())
    {
        is_valid = false;
        return;
    }

    position = to_position_record (*info);
    is_valid = true;
    bpm = position.bpm;
    is_playing = position.isPlaying;
    ppq_position = position.ppqPosition;
    // Host sample 1000 at a factor of 2 becomes engine sample 2000.
    time_in_samples = (double) position.timeInSamples * samples_per_host_sample;
    ppq_position_of_last_bar_start = position.ppqPositionOfLastBarStart;

    // The start pulse lasts exactly one block.
    if (has_started)
    {
        has_started = false;
    }
    else
    {
        has_started = ! was_playing && info->getIsPlaying();
        was_playing = info->getIsPlaying();
        if (has_started)
            ++start_count;
    }

    if (is_playing && on_position_jump)
    {
        // -1.0 means that no block has played yet, so the first playing block counts as a jump.
        // The exact comparison works because both sides are whole sample counts.
        if (next_block_start == -1.0 || next_block_start != time_in_samples)
            on_position_jump();

        // From 2000, a block of 512 host samples at a factor of 2 expects 3024 next. A stopped
        // transport leaves this value alone, so resuming at that very place is no jump.
        next_block_start = time_in_samples + (double) n * samples_per_host_sample;
    }
}

} // namespace tessaron
