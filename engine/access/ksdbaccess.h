// The access layer: the components the program drives the engine through.
//
//   TKSDBEngine     the process's engine: settings, activation, sessions,
//                   literal forms, server administration (engine.h)
//   TKSDBSession    a session of the engine and its table passwords (session.h)
//   TKSDBDatabase   a database opened in a session: transactions, backup
//                   and restore (database.h)
//   TKSDBFieldDef(s), TKSDBIndexDef(s)  table structure and the engine's
//                   definition records (fielddefs.h)
//   TKSDBFunctions  custom-function declarations (functions.h)
//   TKSDBParams     query parameters and their packed form (params.h)
//   TKSDBQuery      SQL text run as statements, a dataset over the result
//                   (query.h)
//   RegisterAccessClasses  the components as layout kinds (registration.h)
#pragma once

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/fielddefs.h"
#include "engine/access/functions.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/registration.h"
#include "engine/access/settings.h"
#include "engine/storage/ksdben/engine_error.h"
