# cmake -DOUT=<file.cpp> -DLIST=<file naming the .form files> -P EmbedLayouts.cmake
#
# Writes a C++ file whose RegisterEmbeddedLayouts() hands every window layout
# to the layout store, so the program needs no resources folder at run time.
# The texts go in as byte arrays: a layout may hold any Windows-1252 byte.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedBytes.cmake)
file(READ ${LIST} FILES)
set(body "")
set(calls "")
set(i 0)
foreach(f ${FILES})
  get_filename_component(name ${f} NAME_WE)
  keystead_file_bytes(${f} bytes len)
  string(APPEND body "static const unsigned char kLayout${i}[] = {${bytes}0};\n")
  string(APPEND calls "  store.AddText(\"${name}\", std::string(reinterpret_cast<const char*>(kLayout${i}), ${len}));\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from resources/forms by cmake/EmbedLayouts.cmake; do not edit.
#include <string>

#include \"platform/ui/embedded_layouts.h\"
#include \"platform/ui/formloader.h\"

namespace ks {
namespace {
${body}}  // namespace

void RegisterEmbeddedLayouts() {
  TLayoutStore& store = TLayoutStore::Instance();
${calls}}

}  // namespace ks
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
