// ksdben: the engine manager, files and buffer cache, lock, database and
// table managers, and the cursor.
#pragma once

#include "engine/storage/ksdben/engine_error.h"
