#pragma once

#include "dsp/shaping/Waveshapers.h"

namespace tessaron
{

// What the filter models' sources share; private to them, as an anonymous namespace is to one source.
namespace
{
constexpr double kPi = 3.14159265358979323846;

inline double tanh_d (double x) noexcept
{
    return (double) fast_tanh ((float) x);
}
} // namespace

} // namespace tessaron
