/*
 * Registers sync_id by address, so the layout text can fill it.
 */
#include "ui/framework/Syncable.h"

namespace tessaron
{

Syncable::Syncable (Layoutable& widget)
{
    widget.add_string_param ("sync_to", &sync_id);
}

} // namespace tessaron
