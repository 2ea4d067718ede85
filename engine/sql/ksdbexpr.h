// ksdbexpr: the expression engine shared by table filters and SQL.
//
// Trees of TKSDBExprToken nodes (tree.h) are built by the scanner and parser
// (parser.h), typed by the checker (typecheck.h), prepared by constant
// folding and the tree operations (prepare.h), evaluated against records
// (evaluate.h, with the value converters of convert.h and the operators of
// operators.h), and packed for transport (pack.h).  The import tokenizer
// (tokenizer.h) splits delimited text for table import.  services.h
// registers all of it with the storage engine.
#pragma once

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/filter.h"
#include "engine/sql/ksdbexpr/operators.h"
#include "engine/sql/ksdbexpr/pack.h"
#include "engine/sql/ksdbexpr/services.h"
#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/tokenizer.h"
#include "engine/sql/ksdbexpr/tree.h"
#include "engine/sql/ksdbexpr/typecheck.h"
