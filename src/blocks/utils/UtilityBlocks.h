#pragma once

#include "blocks/utils/EQBlock.h"
#include "blocks/utils/GainBlock.h"
#include "blocks/utils/MagicEqBlock.h"
