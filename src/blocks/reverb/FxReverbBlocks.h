#pragma once

#include "blocks/reverb/FxCloudsBlock.h"
#include "blocks/reverb/FxHolderReverbBlock.h"
#include "blocks/reverb/FxReverbBlock.h"
#include "blocks/reverb/FxShimmerBlock.h"
