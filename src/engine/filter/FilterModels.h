#pragma once

#include "engine/filter/models/DiodeFilter.h"
#include "engine/filter/models/FilterModel.h"
#include "engine/filter/models/Korg1Filter.h"
#include "engine/filter/models/MoogFilter.h"
#include "engine/filter/models/Oberheim1Filter.h"
#include "engine/filter/models/SteinerParker1Filter.h"
