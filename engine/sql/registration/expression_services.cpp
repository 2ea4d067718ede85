// Installs the expression services with the storage engine before main
// runs, in every program linked with the SQL layer.
//
// This object is linked into each such program by itself rather than taken
// from the layer's archive: a linker takes an archive member only for a
// symbol the program names, and a program that only opens tables and sets
// filters names nothing of the SQL layer.
#include "engine/sql/ksdbexpr/services.h"

namespace ksdb {
namespace {

struct TInstaller {
  TInstaller() { KSDBInstallExpressionServices(); }
};
const TInstaller gInstaller;

}  // namespace
}  // namespace ksdb
