// ksdbcn: the engine's constants: error and request codes, data types, the
// record types of the table file formats and the default stop words.
#pragma once

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcn/locale_ids.h"
#include "engine/storage/ksdbcn/formats.h"
