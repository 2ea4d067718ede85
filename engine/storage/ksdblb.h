// ksdblb: the engine's foundation library (base objects and containers,
// threads and locks, bitmaps, text, number and date routines, and the
// operating-system wrappers).
#pragma once

#include "engine/storage/ksdblb/base.h"
#include "engine/storage/ksdblb/threads.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text.h"
#include "engine/storage/ksdblb/os.h"
