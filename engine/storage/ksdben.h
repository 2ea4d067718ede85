// ksdben: the engine manager, files and buffer cache, lock, database and
// table managers, and the cursor.
#pragma once

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/locales.h"
#include "engine/storage/ksdben/passwords.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/string_list.h"
#include "engine/storage/ksdben/keys.h"
#include "engine/storage/ksdben/indexpage_codec.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/copy_stream.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/headercheck.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexpage.h"
#include "engine/storage/ksdben/btree.h"
