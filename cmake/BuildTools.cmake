# The compiler cache and the linker, chosen once per build folder (included
# right after project(), before any target).

# A compiler cache: ccache when it is installed, unless the caller compiles
# through a launcher of its own (-DCMAKE_CXX_COMPILER_LAUNCHER=..., which may
# call ccache itself with its own settings).  Paths below the source tree are
# hashed relative to it and the build folder is left out of the hash, so a
# checkout in another folder finds what a build of the same sources left;
# the objects' debug information then names the folder of the build that
# compiled them first (line tables for a backtrace name the files relative
# to the tree all the same).  The precompiled headers and the generated
# layout headers (written just before their users compile) are cached too.
# The cache is ccache's own, in the user's cache folder ($XDG_CACHE_HOME or
# ~/.cache), unless CCACHE_DIR or ccache's configuration says otherwise;
# never in the tree.
option(KEYSTEAD_CCACHE "Compile through ccache when it is installed and no compiler launcher is given" ON)
if(KEYSTEAD_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(KEYSTEAD_CCACHE_PROGRAM ccache)
  find_program(KEYSTEAD_ENV_PROGRAM env)
  if(KEYSTEAD_CCACHE_PROGRAM AND KEYSTEAD_ENV_PROGRAM)
    set(ccache_settings CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
    set(ccache_dir)
    if(NOT DEFINED ENV{CCACHE_DIR})
      if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
        set(ccache_dir "$ENV{XDG_CACHE_HOME}/ccache")
      elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
        set(ccache_dir "$ENV{HOME}/.cache/ccache")
      endif()
    endif()
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${ccache_dir}" NORMALIZE ccache_dir_in_tree)
    if(ccache_dir AND NOT ccache_dir_in_tree)
      list(APPEND ccache_settings CCACHE_DIR=${ccache_dir})
    endif()
    if(NOT ccache_dir_in_tree)
      set(CMAKE_C_COMPILER_LAUNCHER ${KEYSTEAD_ENV_PROGRAM} ${ccache_settings} ${KEYSTEAD_CCACHE_PROGRAM})
      set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
    endif()
  endif()
endif()

# The linker: mold when it is installed and links, else lld, else the
# compiler's own, unless the caller names one (-fuse-ld= in
# CMAKE_EXE_LINKER_FLAGS).  Most of a test executable's link is its debug
# information, which both write on every core.
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=")
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} KEYSTEAD_LINKS_WITH_${linker})
    if(KEYSTEAD_LINKS_WITH_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()
