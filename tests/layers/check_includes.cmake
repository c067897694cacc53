# Compiles one-line sources that include each header of SEES and REFUSES with the include path of
# INCLUDES_FILE (a library's, as its own sources get it). A header of SEES must compile; a header of
# REFUSES must fail because it is not found, not for any other reason.
#   cmake -DCOMPILER=c++ -DSTANDARD=-std=c++20 -DINCLUDES_FILE=f -DWORK_DIR=d
#         -DSEES="a.h;b.h" -DREFUSES="c.h" -P check_includes.cmake

foreach(var COMPILER INCLUDES_FILE WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_includes: ${var} is not set")
  endif()
endforeach()

file(READ "${INCLUDES_FILE}" includes)
set(flags)
set(failures)
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
  # A folder of the whole tree would let every include through, whatever the cases below say.
  if(EXISTS "${dir}/CMakeLists.txt" AND EXISTS "${dir}/core" AND EXISTS "${dir}/station")
    list(APPEND failures "the include path holds the whole tree: ${dir}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(index 0)
function(compile header result_var output_var)
  math(EXPR n "${index} + 1")
  set(index ${n} PARENT_SCOPE)
  set(source "${WORK_DIR}/probe_${n}.cpp")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${STANDARD} -fsyntax-only ${flags} "${source}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

foreach(header ${SEES})
  compile("${header}" result out)
  if(result EQUAL 0)
    message(STATUS "sees    ${header}")
  else()
    list(APPEND failures "does not compile with ${header}, which it may include:\n${out}")
  endif()
endforeach()

foreach(header ${REFUSES})
  compile("${header}" result out)
  string(REPLACE "." "\\." pattern "${header}")
  if(result EQUAL 0)
    list(APPEND failures "compiles with ${header}, a header of a layer it must not see")
  elseif(out MATCHES "${pattern}[:'\"]* *(No such file or directory|file not found)")
    message(STATUS "refuses ${header}")
  else()
    list(APPEND failures "fails with ${header}, but not because it is out of reach:\n${out}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
