// Text, number and date routines of the engine: plain, stateless routines
// over 8-bit text, numbers and dates, and the locale-ordered string list.
#pragma once

#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_convert.h"
#include "engine/storage/ksdblb/text_names.h"
#include "engine/storage/ksdblb/text_stringlist.h"
