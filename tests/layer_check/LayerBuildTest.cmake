# The layers' checks as the build makes them, on a small project of two layers built with the project's
# own cmake/ scripts: the low layer is made of its .cpp files only (as the shared libraries are) and has
# a header nothing compiles. Each climb fails the build naming both layers: an include in the compiled
# header, an include or a one-line declaration in the header nothing compiles, and a call with no
# include (a function that returns a string, whose name carries an ABI tag), which `layer_checks` finds
# without building either program. Run by CTest as `cmake -DSOURCE=<project folder> -DWORK=<scratch
# folder> -DGENERATOR=<generator> -DCXX=<compiler> -P LayerBuildTest.cmake`.
cmake_minimum_required(VERSION 3.25)

set(project ${WORK}/project)
set(build ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/cmake/RunyardLayers.cmake ${SOURCE}/cmake/LayerIncludeCheck.cmake
     ${SOURCE}/cmake/LayerLinkCheck.cmake DESTINATION ${project}/cmake)
file(WRITE ${project}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(Layers CXX)
include(cmake/RunyardLayers.cmake)
add_library(layer_low STATIC low/Low.cpp)
target_include_directories(layer_low PUBLIC ${PROJECT_SOURCE_DIR})
runyard_layer_check(layer_low low)
runyard_layer(layer_high high DEPS layer_low)
add_executable(runyard-cli main.cpp)
target_link_libraries(runyard-cli PRIVATE layer_high)
]=])
set(low_header "#pragma once\n#include <string>\nnamespace app { std::string low(); }\n")
set(low_source "#include \"low/Low.h\"\nnamespace app { std::string low() { return \"low\"; } }\n")
set(only_header "#pragma once\n")
file(WRITE ${project}/low/Low.h "${low_header}")
file(WRITE ${project}/low/Low.cpp "${low_source}")
file(WRITE ${project}/low/Only.h "${only_header}")
file(WRITE ${project}/high/High.h "#pragma once\n#include <string>\nnamespace app {\nclass High {\n};\nstd::string high();\n}\n")
file(WRITE ${project}/high/High.cpp "#include \"high/High.h\"\n#include \"low/Low.h\"\nnamespace app { std::string high() { return low() + \"!\"; } }\n")
file(WRITE ${project}/main.cpp "#include \"high/High.h\"\nint main() { return app::high().empty() ? 1 : 0; }\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${build} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The small project does not configure:\n${out}${err}")
endif()

set(failures "")
# build(<name> <target> <expected>): `expected` is PASS or a text the failed build prints.
function(build name target expected)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " printed "${out}${err}")
  if(expected STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: expected to build, printed: ${printed}")
    endif()
  else()
    string(FIND "${printed}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${name}: expected a failure with \"${expected}\", printed (status ${rc}): ${printed}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

build(clean all PASS)
file(WRITE ${project}/low/Low.h "${low_header}#include \"high/High.h\"\n")
build(compiled_header runyard-cli "low/Low.h includes \"high/High.h\": low may not use high")
file(WRITE ${project}/low/Low.h "${low_header}")
file(WRITE ${project}/low/Only.h "${only_header}#include \"high/High.h\"\n")
build(uncompiled_header runyard-cli "low/Only.h includes \"high/High.h\": low may not use high")
file(WRITE ${project}/low/Only.h "${only_header}namespace app { class High; }\n")
build(declaration runyard-cli "low/Only.h declares `class High`, which only high defines: low may not use high")
file(WRITE ${project}/low/Only.h "${only_header}")
file(WRITE ${project}/low/Low.cpp "${low_source}namespace app { std::string high(); std::string twice() { return high(); } }\n")
build(call layer_checks "Low.cpp calls app::high(...), which high (high/High.h) declares: low may not use high")
file(WRITE ${project}/low/Low.cpp "${low_source}")
build(mended all PASS)

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
