/*
 * Defines the per-thread pointer current_emit_scope, which starts null on each thread.
 */
#include "foundation/Signal.h"

namespace tessaron
{

thread_local const void* current_emit_scope = nullptr;

} // namespace tessaron
