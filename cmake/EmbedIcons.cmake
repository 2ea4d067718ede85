# cmake -DOUT=<file.cpp> -DLIST=<file naming the PNG files> -P EmbedIcons.cmake
#
# Writes a C++ file whose ProgramIconPngs() returns the program's icon as
# the PNG files of each size, so the program sets its windows' icon without
# reading any file at run time.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedBytes.cmake)
file(READ ${LIST} FILES)
set(body "")
set(items "")
set(i 0)
foreach(f ${FILES})
  keystead_file_bytes(${f} bytes len)
  string(APPEND body "const unsigned char kIcon${i}[] = {${bytes}0};\n")
  string(APPEND items "      std::string(reinterpret_cast<const char*>(kIcon${i}), ${len}),\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from resources/icons by cmake/EmbedIcons.cmake; do not edit.
#include <string>
#include <vector>

#include \"app/keystead/program_icon.h\"

namespace ks {
namespace {
${body}}  // namespace

std::vector<std::string> ProgramIconPngs() {
  return {
${items}  };
}

}  // namespace ks
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
