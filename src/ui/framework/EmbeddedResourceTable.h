#pragma once

#include "foundation/files/EmbeddedResource.h"

namespace tessaron::embedded
{

/** Written at build time from resources/ui (see cmake/EmbedResources.cmake). */
extern const EmbeddedResource table[];
extern const int table_size;

} // namespace tessaron::embedded
