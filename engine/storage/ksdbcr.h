// ksdbcr: MD5 and Blowfish.
#pragma once

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdbcr/blowfish.h"
