// ksdbsql: SQL statements over the storage engine.
//
// A prepared statement (statement.h) of a database parses SQL text into the
// statement model (model.h) with the expression engine's parser and type
// checker, prepares it against the tables it names and executes it.  Built
// so far: CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP INDEX, the table
// maintenance statements (EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, DROP,
// RENAME, EXPORT and IMPORT TABLE) and START TRANSACTION, ROLLBACK and
// COMMIT, and SELECT over one table.  A SELECT over several tables, with an
// IN sub-select or a set operation, and INSERT, UPDATE and DELETE are
// recognised and refused.
#pragma once

#include "engine/sql/ksdbsql/model.h"
#include "engine/sql/ksdbsql/statement.h"
