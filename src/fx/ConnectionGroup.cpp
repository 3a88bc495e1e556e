/*
 * Stores closures that write parameter values into fields; each co-owns its parameter but not the
 * field, which must outlive update_all's calls.
 */
#include "fx/ConnectionGroup.h"

namespace tessaron
{

void ConnectionGroup::bind_param (float* field, std::shared_ptr<PluginParam> param)
{
    if (field == nullptr || param == nullptr)
        return;

    bindings.push_back ([field, p = std::move (param)] { *field = p->get_modulated_value(); });
}

void ConnectionGroup::update_all() const noexcept
{
    for (auto& b : bindings)
        b();
}

} // namespace tessaron
