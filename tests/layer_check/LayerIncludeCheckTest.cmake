# The include check of the layers, on a small tree of its own: an include of a layer below passes, an
# include of a layer the library does not declare (written in quotes, in angle brackets or relative to
# the file), a class of such a layer declared without its header, a file outside every layer, files
# that include each other in a circle, an include that climbs between the sub-folders of one library and a file in a
# sub-folder its order does not name are each refused with the file, the include and the rule. Run by CTest as
# `cmake -DSCRIPT=<LayerIncludeCheck.cmake> -DWORK=<scratch folder> -P LayerIncludeCheckTest.cmake`.
cmake_minimum_required(VERSION 3.25)

set(root ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/layers.txt "lib/low|low\nlib/high|high\nlib/area|area\n")
file(WRITE ${root}/lib/low/Base.h "#pragma once\n")
file(WRITE ${root}/lib/low/Base.cpp "#include \"lib/low/Base.h\"\n#include <vector>\n")
file(WRITE ${root}/lib/high/Top.h "#pragma once\n  #  include \"lib/low/Base.h\"\n")
file(WRITE ${root}/lib/high/Top.cpp "#include \"lib/high/Top.h\"\n#include \"generated/NotThere.h\"\n")
file(WRITE ${root}/other/Loose.h "#pragma once\n")

set(failures "")
# check(<name> <layer> <folder> <allowed> <expected> <sources...>): `expected` is PASS, a text the
# failure prints, or "!" and a text the failure must not print. The library's order of folders is
# `order` (none unless set).
set(order "")
function(check name layer folder allowed expected)
  string(REPLACE "," ";" allowed "${allowed}")
  set(listed "")
  foreach(source ${ARGN})
    string(APPEND listed "${root}/${source}\n")
  endforeach()
  file(WRITE ${WORK}/${name}.sources "${listed}")
  # The index of the classes the tree's headers define, as the build makes it before the checks.
  file(GLOB_RECURSE headers ${root}/lib/*.h)
  list(JOIN headers "\n" headers)
  file(WRITE ${WORK}/headers.txt "${headers}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DHEADERS=${WORK}/headers.txt -DDEFINITIONS=${WORK}/definitions.txt
            -P ${SCRIPT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${name}: the index failed: ${out}${err}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DMAP=${WORK}/layers.txt -DDEFINITIONS=${WORK}/definitions.txt
            -DLAYER=${layer} -DFOLDER=${folder} "-DALLOWED=${allowed}" "-DORDER=${order}"
            -DSOURCES=${WORK}/${name}.sources -DSTAMP=${WORK}/${name}.stamp -P ${SCRIPT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " printed "${out}${err}")
  if(expected STREQUAL "PASS")
    if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${name}.stamp)
      list(APPEND failures "${name}: expected to pass, printed: ${printed}")
    endif()
  elseif(expected MATCHES "^!(.*)$")
    string(FIND "${printed}" "${CMAKE_MATCH_1}" at)
    if(rc EQUAL 0 OR NOT at EQUAL -1)
      list(APPEND failures "${name}: expected a failure without \"${CMAKE_MATCH_1}\", printed (status ${rc}): ${printed}")
    endif()
  else()
    string(FIND "${printed}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1 OR EXISTS ${WORK}/${name}.stamp)
      list(APPEND failures "${name}: expected a failure with \"${expected}\", printed (status ${rc}): ${printed}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(below high lib/high "lib/high,lib/low" PASS lib/high/Top.h lib/high/Top.cpp)
check(bottom low lib/low "lib/low" PASS lib/low/Base.h lib/low/Base.cpp)
file(WRITE ${root}/lib/low/Base.cpp "#include \"lib/high/Top.h\"\n")
check(above low lib/low "lib/low"
      "lib/low/Base.cpp includes \"lib/high/Top.h\": low may not use high" lib/low/Base.h lib/low/Base.cpp)
file(WRITE ${root}/lib/low/Base.cpp "#include \"other/Loose.h\"\n")
check(outside low lib/low "lib/low"
      "lib/low/Base.cpp includes \"other/Loose.h\": low may not use a file outside every layer" lib/low/Base.cpp)
# Written with angle brackets, or relative to the including file, an include reaches the same file.
file(WRITE ${root}/lib/low/Base.cpp "#include <lib/high/Top.h>\n")
check(angled low lib/low "lib/low"
      "lib/low/Base.cpp includes <lib/high/Top.h>: low may not use high" lib/low/Base.cpp)
file(WRITE ${root}/lib/low/Base.cpp "#include \"../high/Top.h\"\n")
check(relative low lib/low "lib/low"
      "lib/low/Base.cpp includes \"../high/Top.h\" (lib/high/Top.h): low may not use high" lib/low/Base.cpp)
file(WRITE ${root}/lib/high/Top.cpp "#include \"Top.h\"\n#include <vector>\n")
check(beside high lib/high "lib/high,lib/low" PASS lib/high/Top.cpp)
# A class of a layer above, declared without its header (for a pointer, or as a friend), is refused;
# one of a layer below, or one no layer defines, is not.
file(WRITE ${root}/lib/high/Top.h "#pragma once\nclass Top : public Base {\n};\nstruct Helper\n{\n};\n")
file(WRITE ${root}/lib/low/Base.h "#pragma once\nclass Base {};\n")
file(WRITE ${root}/lib/low/Base.cpp "class Top;\nTop* owner = nullptr;\n")
check(declared low lib/low "lib/low"
      "lib/low/Base.cpp declares `class Top`, which only high defines: low may not use high" lib/low/Base.cpp)
file(WRITE ${root}/lib/low/Base.cpp "class Base;\nclass QObject;\nclass Holder {\n    friend struct Helper;\n};\n")
check(friend low lib/low "lib/low"
      "lib/low/Base.cpp declares `friend struct Helper`, which only high defines: low may not use high" lib/low/Base.cpp)
file(WRITE ${root}/lib/high/Top.cpp "class Base;\nclass QObject;\n")
check(declared_below high lib/high "lib/high,lib/low" PASS lib/high/Top.cpp)
# Any form of declaration names the layer that defines the class: inside namespaces on one line,
# nested, a template, an enum with its type, a pointer written with its keyword.
file(WRITE ${root}/lib/high/Top.h
     "#pragma once\nnamespace app {\nclass Top : public Base {\n};\ntemplate <typename T>\nclass Holder {\n};\nenum class Mode : int {\n    plain,\n};\n}\n")
set(form 0)
foreach(case IN ITEMS
        "namespace app { class Top; }|class Top"
        "namespace app { namespace inner { struct Other; class Top; } }|class Top"
        "namespace app::inner {\n    class Top;    // why\n}|class Top"
        "namespace app { template <typename T> class Holder; }|class Holder"
        "namespace app { enum class Mode : int; }|enum class Mode"
        "namespace app { enum class Mode; }|enum class Mode"
        "void take(class Top* top);|class Top")
  string(REGEX MATCH "^(.*)\\|([^|]*)$" _ "${case}")
  file(WRITE ${root}/lib/low/Base.cpp "${CMAKE_MATCH_1}\n")
  set(shown "${CMAKE_MATCH_2}")
  math(EXPR form "${form} + 1")
  check(form${form} low lib/low "lib/low" "lib/low/Base.cpp declares `${shown}`, which only high defines: low may not use high"
        lib/low/Base.cpp)
endforeach()
# Words in a comment declare nothing, nor does a class of the file's own layer used with its keyword.
file(WRITE ${root}/lib/low/Base.cpp "// a Top; is never made here\n/// class Top; lives above\nvoid take(class Base* base);\n")
check(comment low lib/low "lib/low" PASS lib/low/Base.cpp)
file(WRITE ${root}/lib/low/Base.cpp "#include \"lib/low/Base.h\"\n")
file(WRITE ${root}/lib/high/Top.cpp "#include \"lib/high/Top.h\"\n")
file(WRITE ${root}/lib/high/Top.h "#pragma once\nclass Top : public Base {\n};\nstruct Helper\n{\n};\n")

# A circle of three files (each header with its source counts as one file).
file(WRITE ${root}/lib/low/A.cpp "#include \"lib/low/B.h\"\n")
file(WRITE ${root}/lib/low/B.h "#include \"lib/low/C.h\"\n")
file(WRITE ${root}/lib/low/C.cpp "#include \"lib/low/A.h\"\n")
file(WRITE ${root}/lib/low/A.h "#pragma once\n")
file(WRITE ${root}/lib/low/C.h "#pragma once\n")
file(WRITE ${root}/lib/low/Base.cpp "#include \"lib/low/A.h\"\n")
check(circle low lib/low "lib/low"
      "lib/low/C.cpp includes \"lib/low/A.h\", which leads back to lib/low/C: files of low may not use each other in a circle"
      lib/low/A.h lib/low/A.cpp lib/low/B.h lib/low/C.h lib/low/C.cpp lib/low/Base.cpp)
# Leaning on a circle is no part of it: Base is not named.
check(leaning low lib/low "lib/low" "!lib/low/Base.cpp includes" lib/low/A.h lib/low/A.cpp lib/low/B.h lib/low/C.h
      lib/low/C.cpp lib/low/Base.cpp)
# Without the circle the same files pass.
file(WRITE ${root}/lib/low/C.cpp "#include \"lib/low/C.h\"\n")
check(unlooped low lib/low "lib/low" PASS lib/low/A.h lib/low/A.cpp lib/low/B.h lib/low/C.h lib/low/C.cpp
      lib/low/Base.cpp)

# One library over three folders: its own on top, then top/, then bottom/.
set(order "lib/area;lib/area/top;lib/area/bottom")
file(WRITE ${root}/lib/area/Main.cpp "#include \"lib/area/top/Top.h\"\n#include \"lib/area/bottom/Bottom.h\"\n")
file(WRITE ${root}/lib/area/top/Top.h "#pragma once\n#include \"lib/area/bottom/Bottom.h\"\n")
file(WRITE ${root}/lib/area/bottom/Bottom.h "#pragma once\n")
file(WRITE ${root}/lib/area/bottom/Bottom.cpp "#include \"lib/area/bottom/Bottom.h\"\n")
set(area_sources lib/area/Main.cpp lib/area/top/Top.h lib/area/bottom/Bottom.h lib/area/bottom/Bottom.cpp)
check(downward area lib/area "lib/area" PASS ${area_sources})
# A climb between folders is refused even without a circle of files.
file(WRITE ${root}/lib/area/bottom/Bottom.cpp "#include \"lib/area/top/Top.h\"\n")
check(climb area lib/area "lib/area"
      "lib/area/bottom/Bottom.cpp includes \"lib/area/top/Top.h\": area/bottom may not use area/top (area's folders, top to bottom: area, area/top, area/bottom)"
      ${area_sources})
file(WRITE ${root}/lib/area/bottom/Bottom.cpp "#include \"lib/area/Main.h\"\n")
file(WRITE ${root}/lib/area/Main.h "#pragma once\n")
check(climb_to_own area lib/area "lib/area" "area/bottom may not use area (" ${area_sources})
file(WRITE ${root}/lib/area/bottom/Bottom.cpp "#include \"lib/area/bottom/Bottom.h\"\n")
file(WRITE ${root}/lib/area/stray/Stray.h "#pragma once\n")
check(unnamed area lib/area "lib/area" "lib/area/stray/Stray.h lies in area/stray, a folder area's order does not name"
      ${area_sources} lib/area/stray/Stray.h)
# Declaring a class of a folder above is refused as its include is.
file(WRITE ${root}/lib/area/top/Top.h "#pragma once\nclass Top {};\n")
file(WRITE ${root}/lib/area/bottom/Bottom.h "#pragma once\nclass Top;\n")
check(declared_climb area lib/area "lib/area"
      "lib/area/bottom/Bottom.h declares `class Top`, which only area/top defines: area/bottom may not use area/top"
      ${area_sources})
file(WRITE ${root}/lib/area/bottom/Bottom.h "#pragma once\n")
# Without an order a library has its own folder only.
set(order "")
check(no_order area lib/area "lib/area" "lib/area/top/Top.h lies in area/top" ${area_sources})

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
