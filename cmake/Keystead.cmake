# keystead_layer(<target> DIRS <dir>... [EXCLUDE <dir>...] [LINKS <lib>...])
#
# Makes one static library of every .cpp below the given folders.  A layer
# without sources yet is an interface library, so the layers above it link.
function(keystead_layer target)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINKS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# keystead_layouts(<target> NAMESPACE <ns> KINDS <ns>... [DIR <sub>] FORMS <file.form>...)
#
# Writes <build>/generated/<sub>/<Name>.layout.h (<sub> is "layouts" unless
# given; a copy of a layout kept in another folder takes another <sub>)
# from each window layout
# with tools/layoutgen before <target> compiles, and puts the generated
# folder on the include path of <target> and of what links it.  The class
# templates go into namespace <ns>; component kinds are looked up in the
# KINDS namespaces.  A layout may inherit any other of its folder, so each
# header is made again when any layout of the folder changes (the generator
# leaves an unchanged header alone).  A project outside this tree sets
# KEYSTEAD_LAYOUTGEN to the generator's path.
function(keystead_layouts target)
  cmake_parse_arguments(ARG "" "NAMESPACE;DIR" "KINDS;FORMS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR layouts)
  endif()
  if(KEYSTEAD_LAYOUTGEN)
    set(generator ${KEYSTEAD_LAYOUTGEN})
    set(generator_target)
  else()
    set(generator $<TARGET_FILE:ks_layoutgen>)
    set(generator_target ks_layoutgen)
  endif()
  string(REPLACE ";" "," kinds "${ARG_KINDS}")
  set(headers)
  foreach(form ${ARG_FORMS})
    get_filename_component(name ${form} NAME_WE)
    get_filename_component(folder ${form} DIRECTORY)
    file(GLOB siblings CONFIGURE_DEPENDS ${folder}/*.form)
    set(header ${CMAKE_BINARY_DIR}/generated/${ARG_DIR}/${name}.layout.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${generator} --namespace ${ARG_NAMESPACE} --kinds ${kinds} --out ${header} ${form}
      DEPENDS ${siblings} ${generator_target}
      COMMENT "Binding layout ${name}")
    list(APPEND headers ${header})
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

# keystead_unity(<target>... [SKIP <file>...])
#
# Compiles the sources of each target in batches of KEYSTEAD_UNITY_BATCH
# files, one translation unit a batch, when KEYSTEAD_UNITY is on.  Most of a
# file's build is the headers it shares with its neighbours, so a batch
# parses them once.  The files of a batch share one scope, so names at file
# scope (anonymous namespaces included) must differ across a target's files;
# a file that cannot share (it repeats a helper of a neighbour, or includes
# headers that exclude each other) is named under SKIP (full paths) and is
# compiled on its own.
function(keystead_unity)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT KEYSTEAD_UNITY)
    return()
  endif()
  foreach(target ${ARG_UNPARSED_ARGUMENTS})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KEYSTEAD_UNITY_BATCH})
    endif()
  endforeach()
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} TARGET_DIRECTORY ${ARG_UNPARSED_ARGUMENTS}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# keystead_embed(<target> <name> <script> <comment> <file>...)
#
# Compiles files into <target>: cmake/<script> (which reads them through
# cmake/EmbedBytes.cmake) writes generated/<name>.cpp from the files listed
# in generated/<name>_files.txt, again whenever a file or the script
# changes.
function(keystead_embed target name script comment)
  set(out ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  set(list ${CMAKE_BINARY_DIR}/generated/${name}_files.txt)
  file(WRITE ${list} "${ARGN}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DLIST=${list} -P ${CMAKE_SOURCE_DIR}/cmake/${script}
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/${script} ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
    COMMENT "${comment}")
  target_sources(${target} PRIVATE ${out})
endfunction()
