#pragma once

#include <cstdint>
#include <cstring>

namespace tessaron
{

// The last result of a pure function of one float, for a per-block conversion whose input
// rarely changes (a note's pitch, a settled control): the function runs only when the input's
// bits differ from the last call's, so the answer is always exactly the function's own.
class LastResult
{
public:
    template <typename Function>
    float get (float x, Function&& f) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof bits);
        if (! valid || bits != input)
        {
            output = f (x);
            input = bits;
            valid = true;
        }
        return output;
    }

    void forget() noexcept { valid = false; }

private:
    uint32_t input = 0;
    float output = 0.0f;
    bool valid = false;
};

} // namespace tessaron
