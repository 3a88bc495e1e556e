#include "engine/osc/ScanPath.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

// The offsets follow the path while it plays and are zero whenever it is off, however often it
// is switched, for blocks of any length.
TEST (ScanPath, OffsetsAreZeroWheneverThePathIsOff)
{
    float gx[kSubBlockSize], gy[kSubBlockSize];
    for (int i = 0; i < kSubBlockSize; ++i)
        gx[i] = 0.01f * (float) (i + 1), gy[i] = -0.02f * (float) (i + 1);

    ScanPath path;
    path.prepare (48000.0);
    path.start_note();
    path.set_global (gx, gy);

    const struct
    {
        bool on;
        int n;
    } blocks[] { { false, kSubBlockSize }, { true, kSubBlockSize }, { false, 5 }, { false, kSubBlockSize }, { true, 7 },
                 { false, kSubBlockSize }, { true, kSubBlockSize }, { false, 1 } };
    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        ScanPath::Controls c;
        c.on = blocks[b].on;
        path.fill (c, blocks[b].n);
        for (int i = 0; i < blocks[b].n; ++i)
        {
            // Scale 0: the path's values as they are.
            ASSERT_EQ (path.x[i], c.on ? gx[i] : 0.0f) << "block " << b << " sample " << i;
            ASSERT_EQ (path.y[i], c.on ? gy[i] : 0.0f) << "block " << b << " sample " << i;
        }
    }
}

} // namespace
} // namespace tessaron
