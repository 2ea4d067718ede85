# keystead_file_bytes(<file> <bytes-var> <length-var>)
#
# Reads a file as the text of a C++ byte array initialiser ("0x3c,0x21,…")
# and its length in bytes, for the scripts that compile files into the
# program (EmbedLayouts.cmake, EmbedIcons.cmake).
function(keystead_file_bytes file bytes_var length_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${length_var} ${len} PARENT_SCOPE)
endfunction()
