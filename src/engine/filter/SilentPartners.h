#pragma once

#include "dsp/core/Buffer.h"
#include "engine/filter/DriveStage.h"
#include "engine/filter/models/FilterModel.h"
#include "engine/filter/models/Oberheim1Filter.h"

#include <memory>

namespace tessaron
{

/** The silent second voice that a voice playing alone runs beside in the two-voice loops: a pair
    of first filter models (FilterChain) and a drive stage settled on a tanh curve (FilterSection),
    with the buffer of silence they are fed. Fed silence they stay at rest, so what one voice runs
    through them leaves nothing for the next: one set serves every voice of a synthesiser, whose
    voices render one after another on one thread. Header-only: its two bodies are small. */
class SilentPartners
{
public:
    SilentPartners()
    {
        for (auto& m : first_model)
            m = std::make_shared<Oberheim1Filter>();
    }
    SilentPartners (const SilentPartners&) = delete;
    SilentPartners& operator= (const SilentPartners&) = delete;

    // Prepared and at rest for `rate`; a set already prepared for it is left as it is.
    void prepare (double rate)
    {
        if (rate == sample_rate)
            return;
        sample_rate = rate;
        for (auto& m : first_model)
        {
            m->prepare (rate);
            m->reset();
        }
        drive.make_silent (rate);
        io.clear (kSubBlockSize);
    }
    double get_sample_rate() const noexcept { return sample_rate; }

    std::shared_ptr<FilterModel> first_model[2];
    DriveStage drive;
    // What the partners are fed and write: silence, cleared before each use.
    StereoBuffer io { kSubBlockSize };

private:
    double sample_rate = -1.0;
};

} // namespace tessaron
