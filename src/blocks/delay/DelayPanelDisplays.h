#pragma once

#include <functional>

namespace tessaron
{

/** A delay panel's displays, made when the panel is built: its tick looks nothing up by name. */
struct DelayPanelDisplays
{
    std::function<void()> tempo, rate, rate_right;
    std::function<void (bool)> grey_symmetry;
};

} // namespace tessaron
