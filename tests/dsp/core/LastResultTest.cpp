#include "dsp/core/LastResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaron
{
namespace
{

// The cached answer is always the function's own, and the function runs again exactly when the
// input's bits change: -0 is not 0 (the sign can matter to the function), and a NaN input is
// answered as the function answers it.
TEST (LastResult, AnswersAsTheFunctionAndRunsItOnlyForANewInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step
    {
        float x;
        bool runs;
    };
    const Step steps[] { { 1.0f, true },   { 1.0f, false }, { 2.0f, true }, { 0.0f, true }, { -0.0f, true },
                         { -0.0f, false }, { nan, true },   { nan, false }, { 2.0f, true }, { 2.0f, false } };
    LastResult memo;
    int calls = 0;
    auto f = [&calls] (float x) {
        ++calls;
        return std::copysign (std::exp2 (x), x);
    };
    for (const auto& s : steps)
    {
        const int before = calls;
        const float y = memo.get (s.x, f);
        EXPECT_EQ (calls - before, s.runs ? 1 : 0) << s.x;
        const float expected = std::copysign (std::exp2 (s.x), s.x);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (y));
        else
            EXPECT_EQ (std::signbit (y), std::signbit (expected)) << s.x;
        if (! std::isnan (expected))
        {
            EXPECT_EQ (y, expected) << s.x;
        }
    }
    memo.forget();
    memo.get (2.0f, f);
    EXPECT_EQ (calls, 7) << "forgotten: the same input runs the function again";
}

} // namespace
} // namespace tessaron
