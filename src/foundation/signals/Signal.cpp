/*
 * Holds one marker per thread: EmitScope sets it to its own address and leaves it null, while
 * OutsideEmitScope nulls it and puts the saved value back, which needs scopes to end in reverse
 * order.
 */
#include "foundation/signals/Signal.h"

namespace tessaron
{

namespace
{
thread_local const void* current_emit_scope = nullptr;
}

const void* get_current_emit_scope() noexcept
{
    return current_emit_scope;
}
void clear_emit_scope() noexcept
{
    current_emit_scope = nullptr;
}
void restore_emit_scope (const void* previous) noexcept
{
    current_emit_scope = previous;
}

EmitScope::EmitScope() noexcept
{
    current_emit_scope = this;
}
EmitScope::~EmitScope()
{
    clear_emit_scope();
}

OutsideEmitScope::OutsideEmitScope() noexcept
    : saved (current_emit_scope)
{
    current_emit_scope = nullptr;
}
OutsideEmitScope::~OutsideEmitScope()
{
    restore_emit_scope (saved);
}

} // namespace tessaron
