# cmake -DGENERATOR=<ks_layoutgen> -DWORK=<folder> -P layoutgen_errors.cmake
#
# The generator refuses a layout it cannot bind, with the layout's file and
# line, writes no header for it, and fails the build step.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# check(<name> <layout text> <expected message>)
function(check name text expected)
  file(WRITE ${WORK}/${name}.form "${text}")
  execute_process(COMMAND ${GENERATOR} --out ${WORK}/${name}.layout.h ${WORK}/${name}.form
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(STRIP "${out}" out)
  if(rc EQUAL 0 OR EXISTS ${WORK}/${name}.layout.h)
    set(failures "${failures}\n${name}: accepted")
  elseif(NOT out STREQUAL "${WORK}/${expected}")
    set(failures "${failures}\n${name}: '${out}', expected '${WORK}/${expected}'")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(TFormSyntax "TFormSyntax F {\n  TButton b1 { Caption \"x\" }\n}\n"
      "TFormSyntax.form:2: expected '=' or a component after Caption")
check(TFormNamed "TFormOther F { }\n"
      "TFormNamed.form:1: the layout describes TFormOther but resource TFormNamed was asked for")
check(TFormOrphan "// no ancestor\ninherits TFormNowhere\nTFormOrphan F { }\n"
      "TFormOrphan.form:2: the ancestor resource TFormNowhere was not found")
check(TFormLoop "inherits TFormLoop\nTFormLoop F { }\n"
      "TFormLoop.form:1: resource TFormLoop inherits itself")

execute_process(COMMAND ${GENERATOR} ${WORK}/TFormLoop.form RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  set(failures "${failures}\nno --out: exit code ${rc}, expected 2 (usage)")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
