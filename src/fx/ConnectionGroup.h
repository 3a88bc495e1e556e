#pragma once

#include "params/PluginParam.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

/** Bindings that copy parameters' modulated values into an engine's float fields, run in the
    order they were added once per sub-block. Bindings are added on the message thread before
    the engine runs; running them allocates nothing. */
class ConnectionGroup
{
public:
    /** Nothing is added for a null field or an empty parameter. */
    void bind_param (float* field, std::shared_ptr<PluginParam> param);
    void update_all() const noexcept;
    int size() const noexcept { return (int) bindings.size(); }

    std::vector<std::function<void()>> bindings;
};

} // namespace tessaron
