# Run by the build as the link step of a layer's link check (cmake -P ... -- <link command>): links as
# the command says, and when that fails because a call reaches a library the layer does not declare,
# names each call and the rule, e.g.
#   "ProcessManager.cpp calls runyard::CommandNaming::numberSuffix(...), which no library
#    engine/supervision may use defines: engine/supervision may use only engine/output, ..."
# Inputs (-D): LAYER (the layer's name), ALLOWED (the layers it may use, comma-separated).

cmake_minimum_required(VERSION 3.25)

set(command "")
set(after FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after TRUE)
  endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  return()
endif()
string(REPLACE "," ", " allowed "${ALLOWED}")
set(text "${out}${err}")
# "<object>: in function `f':" then "<file>:(.text...): undefined reference to `g'"
string(REGEX MATCHALL "[^\n/]+:\\([^\n]*\\): undefined reference to `[^'\n]+'" calls "${text}")
set(named "")
foreach(call IN LISTS calls)
  string(REGEX REPLACE "^([^:]+):.*undefined reference to `([^']+)'$" "\\1 calls \\2" line "${call}")
  list(APPEND named "${line}")
endforeach()
if(named)
  list(REMOVE_DUPLICATES named)
  list(JOIN named ",\n  " lines)
  message("${text}")
  message(FATAL_ERROR "Layer check of ${LAYER} failed:\n  ${lines}\n"
                      "which no library ${LAYER} may use defines: ${LAYER} may use only ${allowed}\n")
endif()
message(FATAL_ERROR "${text}")
