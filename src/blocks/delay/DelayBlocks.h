#pragma once

// The four blocks of the "DELAY" category (their catalogue: DelayCatalogue.h).

#include "blocks/delay/DualDelayBlock.h"
#include "blocks/delay/FxDelayBlock.h"
#include "blocks/delay/FxGrainsBlock.h"
#include "blocks/delay/FxLoophole.h"
