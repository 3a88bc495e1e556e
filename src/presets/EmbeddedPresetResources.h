#pragma once

#include "foundation/files/EmbeddedResource.h"

namespace tessaron::embedded_presets
{

using embedded::EmbeddedResource;

/** Written at build time from resources/presets (see cmake/EmbedResources.cmake). */
extern const EmbeddedResource table[];
extern const int table_size;

} // namespace tessaron::embedded_presets
