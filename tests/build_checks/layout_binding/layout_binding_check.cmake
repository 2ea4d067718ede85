# cmake -DFAULT=<fault> -DEXPECT=<regex> -DGENERATOR=<ks_layoutgen> -DSOURCE_DIR=<tree>
#       -DWORK=<folder> -DCXX=<compiler> -P layout_binding_check.cmake
#
# Configures and builds the small project beside this script with the given
# fault in its window class.  FAULT "none" must build; any other must fail
# with output matching EXPECT (the layout's file and line, and the fault).
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK} -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
          -DKEYSTEAD_SOURCE_DIR=${SOURCE_DIR} -DKEYSTEAD_LAYOUTGEN=${GENERATOR} -DFAULT=${FAULT}
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the check project does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}
  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(FAULT STREQUAL "none")
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "a window class that agrees with its layout does not build:\n${out}")
  endif()
elseif(built EQUAL 0)
  message(FATAL_ERROR "fault ${FAULT} built")
elseif(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "fault ${FAULT} failed, but without '${EXPECT}' in the message:\n${out}")
endif()
