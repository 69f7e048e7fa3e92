# The link step of the layers' link check, with a stand-in for the linker that fails as ld does: a call
# that reaches a layer the library does not declare is named with the file, the layer whose headers
# declare the callee and the rule, in both shapes ld prints (with and without debug information); a
# link that fails for another reason prints the linker's own words. Run by CTest as
# `cmake -DSCRIPT=<LayerLinkCheck.cmake> -DWORK=<scratch folder> -P LayerLinkCheckTest.cmake`.
cmake_minimum_required(VERSION 3.25)

set(root ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/layers.txt "lib/low|low\nlib/mid|mid\nlib/high|high\n")
file(WRITE ${root}/lib/mid/Mid.h "#pragma once\nnamespace app { int middle(); }\n")
file(WRITE ${root}/lib/high/Naming.h "#pragma once\nnamespace app::Naming {\nint suffix(const char* name);\n}\n")
file(WRITE ${root}/lib/high/Owner.h "#pragma once\nclass Owner : public Base {\n    virtual ~Owner();\n};\n")
file(WRITE ${root}/lib/high/Text.h "#pragma once\nnamespace app::text {\nstd::string clean(std::string_view text);\nextern int limit;\n}\n")
# A header of a layer nearer the bottom that only mentions the qualifier and calls the function.
file(WRITE ${root}/lib/mid/Uses.h "#pragma once\n// Made with Naming's suffix and text's clean.\ninline int twice() { return suffix(\"a\") + clean(\"b\").size() + limit; }\n")

set(failures "")
# check(<name> <linker output> <expected>...): each `expected` is a text the failure prints, or "!" and
# a text it must not print.
function(check name linker_output)
  file(WRITE ${WORK}/${name}.txt "${linker_output}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLAYER=low -DALLOWED=nothing -DROOT=${root} -DMAP=${WORK}/layers.txt -P ${SCRIPT}
            -- ${CMAKE_COMMAND} -E cat ${WORK}/${name}.txt ${WORK}/missing-so-the-link-fails
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " printed "${out}${err}")
  if(rc EQUAL 0)
    list(APPEND failures "${name}: expected to fail")
  endif()
  foreach(expected IN LISTS ARGN)
    if(expected MATCHES "^!(.*)$")
      string(FIND "${printed}" "${CMAKE_MATCH_1}" at)
      if(NOT at EQUAL -1)
        list(APPEND failures "${name}: expected no \"${CMAKE_MATCH_1}\", printed: ${printed}")
      endif()
      continue()
    endif()
    string(FIND "${printed}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: expected \"${expected}\", printed: ${printed}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(release
  "/usr/bin/ld: liblow.a(Low.cpp.o): in function `app::low()':\nLow.cpp:(.text+0x1d): undefined reference to `app::Naming::suffix(char const*)'\n"
  "Low.cpp calls app::Naming::suffix(...), which high (lib/high/Naming.h) declares: low may not use high"
  "low may use only nothing" "!lib/mid/Uses.h")
# A function that returns a string carries an ABI tag in its name; a variable has no parentheses; a
# call through a thunk names the function behind it.
check(tagged
  "/usr/bin/ld: liblow.a(Low.cpp.o): in function `app::low()':\nLow.cpp:(.text+0x1d): undefined reference to `app::text::clean[abi:cxx11](std::basic_string_view<char, std::char_traits<char> >)'\nLow.cpp:(.text+0x2d): undefined reference to `app::text::limit'\nLow.cpp:(.text+0x3d): undefined reference to `non-virtual thunk to Owner::~Owner()'\n"
  "Low.cpp calls app::text::clean(...), which high (lib/high/Text.h) declares: low may not use high"
  "Low.cpp calls app::text::limit, which high (lib/high/Text.h) declares: low may not use high"
  "Low.cpp calls non-virtual thunk to Owner::~Owner(...), which high (lib/high/Owner.h) declares: low may not use high"
  "!lib/mid/Uses.h")
check(debug
  "/usr/bin/ld: liblow.a(Low.cpp.o): in function `app::low()':\n/src/lib/low/Low.cpp:12: undefined reference to `app::middle()'\n/src/lib/low/Low.cpp:14: undefined reference to `vtable for Owner'\n"
  "Low.cpp calls app::middle(...), which mid (lib/mid/Mid.h) declares: low may not use mid"
  "Low.cpp calls vtable for Owner, which high (lib/high/Owner.h) declares: low may not use high")
check(unknown
  "/usr/bin/ld: liblow.a(Low.cpp.o): in function `f()':\nLow.cpp:(.text+0x5): undefined reference to `nowhere()'\n"
  "Low.cpp calls nowhere(...), which no library low may use defines")
check(other "/usr/bin/ld: cannot find -lmissing\n" "cannot find -lmissing")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
