#pragma once

#include "blocks/utils/CompressorBlock.h"
#include "blocks/utils/LimiterBlock.h"
#include "blocks/utils/OTT2Block.h"
