#include "dsp/core/VectorDispatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaron;

// TESSARON_VECTOR_LEVEL lowers the level the kernels are chosen at (the tests run the narrower
// builds through it) and never raises it past what this machine runs; anything but one digit from
// 0 to 3 leaves the machine's own choice.
TEST (VectorDispatch, TheLevelCapOnlyLowersTheChoiceAndIgnoresAnythingElse)
{
    int machine = 0;
    {
        const test::ScopedEnvironment none ("TESSARON_VECTOR_LEVEL", "");
        machine = vector_level();
    }
    struct Case
    {
        const char* value;
        int level;
    };
    const Case cases[] {
        { "0", 0 },
        { "1", std::min (machine, 1) },
        { "2", std::min (machine, 2) },
        { "3", machine },
        { "", machine },
        { "4", machine },
        { "-1", machine },
        { "22", machine },
        { "2x", machine },
        { " 1", machine },
        { "x", machine },
    };
    for (const auto& c : cases)
    {
        const test::ScopedEnvironment cap ("TESSARON_VECTOR_LEVEL", c.value);
        EXPECT_EQ (vector_level(), c.level) << "\"" << c.value << "\"";
    }
}
