#pragma once

#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace tessaron::test
{

// A prepared stage that processes a stereo block in place.
struct StageRunner
{
    virtual ~StageRunner() = default;
    virtual void process (float* left, float* right, int n) = 0;
};

template <typename Fn>
struct LambdaRunner final : StageRunner
{
    explicit LambdaRunner (Fn f)
        : fn (std::move (f))
    {
    }
    void process (float* left, float* right, int n) override { fn (left, right, n); }
    Fn fn;
};

// Wraps a stage object (kept alive in the runner) and the call that processes it.
template <typename Stage, typename Fn>
std::unique_ptr<StageRunner> make_runner (std::shared_ptr<Stage> stage, Fn fn)
{
    auto call = [stage, fn] (float* l, float* r, int n) { fn (*stage, l, r, n); };
    return std::make_unique<LambdaRunner<decltype (call)>> (std::move (call));
}

struct StageFactory
{
    std::string name;
    std::function<std::unique_ptr<StageRunner> (double rate)> make;
};

inline void PrintTo (const StageFactory& f, std::ostream* os)
{
    *os << f.name;
}
inline void PrintTo (SignalKind k, std::ostream* os)
{
    *os << signal_name (k);
}

using RobustnessParam = std::tuple<StageFactory, SignalKind>;

inline std::string robustness_name (const ::testing::TestParamInfo<RobustnessParam>& info)
{
    return std::get<0> (info.param).name + "_" + signal_name (std::get<1> (info.param));
}

// Renders two seconds of the signal in sub-blocks and checks that every output sample is finite
// and not denormal and that processing made no heap allocation.
inline void expect_clean_and_allocation_free (const RobustnessParam& param)
{
    constexpr double rate = 48000.0;
    const auto& [factory, kind] = param;
    auto runner = factory.make (rate);

    auto left = make_signal (kind, (int) rate * 2, 7);
    auto right = make_signal (kind, (int) rate * 2, 11);

    std::size_t allocations = 0;
    {
        AllocationGuard guard;
        render_blocks (left, right, 32, [&] (float* l, float* r, int n) { runner->process (l, r, n); });
        allocations = guard.allocations();
    }

    EXPECT_EQ (allocations, 0u) << "process allocated";
    EXPECT_EQ (count_unclean (left), 0) << "NaN, infinity or denormal on the left";
    EXPECT_EQ (count_unclean (right), 0) << "NaN, infinity or denormal on the right";
}

} // namespace tessaron::test
