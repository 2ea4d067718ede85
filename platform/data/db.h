// The dataset model: datasets, fields, definitions, data sources and links,
// parameters, connections and the session interface.
#pragma once

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/dbconsts.h"
#include "platform/data/dbsession.h"
#include "platform/data/dbtypes.h"
#include "platform/data/fielddefs.h"
#include "platform/data/fields.h"
#include "platform/data/params.h"
