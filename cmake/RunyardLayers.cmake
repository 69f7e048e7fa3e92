# A layer: one folder's sources as a static library that links only the layers below it, and two
# checks the build makes of that. Headers are included from the project root.
#
# runyard_layer(name folder DEPS lib...) builds ${name} from ${folder}/*.cpp and *.h (that folder
# only, not its subfolders), linking the DEPS publicly.
#
# The include check (cmake/LayerIncludeCheck.cmake) runs before the library's files compile, and again
# whenever one of them changes. It reads every .cpp and .h file in the layer's folder, whether the
# library compiles it or not (a header of a library made of its .cpp files, a header nothing compiles):
# every `#include "..."` must name a file of the layer itself or of a layer it declares (directly or
# through those), a class declared without its header (in any form: `namespace a { class Foo; }` on
# one line, a friend, a template, an enum with its type) must be defined by the headers of such a layer,
# and the layer's own files may not lean on each other in a circle (a file and its header count as
# one). A class belongs to the layer whose headers define it: the build keeps an index of those
# definitions (layer-checks/definitions.txt), made again when a header changes. The check fails naming
# the file, the include or declaration and the rule, e.g. "engine/supervision may not use
# engine/state". Types and inline functions only come through includes. The link check links every
# object of the library into a stub program with nothing but the libraries it declares: a call into a
# layer it does not declare leaves an undefined reference, which it names with the layer whose headers
# declare the callee and the rule (cmake/LayerLinkCheck.cmake). Both programs depend on the checks of
# every layer they link, and `layer_checks` makes every layer's checks (the tsan preset, which builds
# only its suites, names it), so every preset makes them.
#
# A layer that takes in its sub-folders stacks them too: runyard_layer_check's ORDER names its folders
# from the top down ("." for the layer's own folder, the default when no order is given), and a file
# may only include files of its own folder or of folders named after it. Every folder that holds a
# source must be named. The include check prints the order with a refusal, e.g. "detail/search may not
# use detail/output (detail's folders, top to bottom: detail, detail/pane, ...)".
function(runyard_layer name folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  runyard_layer_check(${name} ${folder})
endfunction()

# The checks alone, for a layer library built elsewhere from ${folder} (relative to the calling
# folder, its sub-folders included when the library takes them in): ${name}_layer_check links every
# object of ${name} into a stub program with nothing but the libraries ${name} declares, and
# ${name}_include_check reads its includes. ORDER: the layer's folders from the top down (see above).
function(runyard_layer_check name folder)
  cmake_parse_arguments(A "" "" "ORDER" ${ARGN})
  get_filename_component(absolute ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
  string(REGEX REPLACE "^Runyard/" "" layer ${relative})
  set_property(GLOBAL APPEND PROPERTY RUNYARD_LAYERS ${name})
  set_target_properties(${name} PROPERTIES RUNYARD_LAYER_FOLDER ${relative} RUNYARD_LAYER_NAME ${layer})
  if(NOT A_ORDER)
    set(A_ORDER .)
  endif()
  set(order "")
  foreach(sub IN LISTS A_ORDER)
    if(sub STREQUAL ".")
      list(APPEND order ${relative})
    else()
      list(APPEND order ${relative}/${sub})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES RUNYARD_LAYER_ORDER "${order}")
  get_property(deferred GLOBAL PROPERTY RUNYARD_LAYERS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY RUNYARD_LAYERS_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL runyard_layers_finish)
  endif()

  set(stub ${CMAKE_BINARY_DIR}/layer-checks/stub_main.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "int main() { return 0; }\n")
  endif()
  add_executable(${name}_layer_check ${stub})
  set_target_properties(${name}_layer_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-checks AUTOMOC OFF)
  target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  # Only the link matters: a stripped program keeps the checks small on disk.
  target_link_options(${name}_layer_check PRIVATE LINKER:--strip-all)
endfunction()

# The layer libraries `target` links, directly or through others (interface libraries included).
function(runyard_layers_linked target out)
  set(found "")
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link OR NOT TARGET ${link} OR link IN_LIST seen)
        continue()
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND seen ${link})
      list(APPEND pending ${link})
      get_target_property(folder ${link} RUNYARD_LAYER_FOLDER)
      if(folder)
        list(APPEND found ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Once every layer is known (at the end of the top folder): the map of layers, the index of the classes
# their headers define, each layer's include check, and the programs' dependence on the checks of what
# they link. `layer_checks` makes every layer's checks.
function(runyard_layers_finish)
  get_property(layers GLOBAL PROPERTY RUNYARD_LAYERS)
  set(map "")
  set(folders "")
  foreach(name IN LISTS layers)
    get_target_property(folder ${name} RUNYARD_LAYER_FOLDER)
    get_target_property(layer ${name} RUNYARD_LAYER_NAME)
    string(APPEND map "${folder}|${layer}\n")
    list(APPEND folders ${folder})
  endforeach()
  set(checks ${CMAKE_BINARY_DIR}/layer-checks)
  file(CONFIGURE OUTPUT ${checks}/layers.txt CONTENT "${map}")
  set(script ${PROJECT_SOURCE_DIR}/cmake/LayerIncludeCheck.cmake)

  # Every file in a layer's folder is read, whether the library compiles it or not (a header nothing
  # compiles, a header of a library made of its .cpp files), except those of a layer inside it.
  set(all_headers "")
  foreach(name IN LISTS layers)
    get_target_property(folder ${name} RUNYARD_LAYER_FOLDER)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(inner IN LISTS folders)
      string(FIND "${inner}" "${folder}/" nested)
      if(NOT nested EQUAL 0)
        continue()
      endif()
      foreach(file IN LISTS files)
        string(FIND "${file}" "${PROJECT_SOURCE_DIR}/${inner}/" in_inner)
        if(in_inner EQUAL 0)
          list(REMOVE_ITEM files "${file}")
        endif()
      endforeach()
    endforeach()
    set_target_properties(${name} PROPERTIES RUNYARD_LAYER_FILES "${files}")
    list(FILTER files INCLUDE REGEX "\\.h$")
    list(APPEND all_headers ${files})
  endforeach()
  list(JOIN all_headers "\n" listed)
  file(CONFIGURE OUTPUT ${checks}/headers.txt CONTENT "${listed}\n")
  add_custom_command(OUTPUT ${checks}/definitions.txt
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DHEADERS=${checks}/headers.txt
            -DDEFINITIONS=${checks}/definitions.txt -P ${script}
    DEPENDS ${script} ${checks}/headers.txt ${all_headers}
    COMMENT "Index of the classes the layers define"
    VERBATIM)
  add_custom_target(layer_checks)

  foreach(name IN LISTS layers)
    get_target_property(folder ${name} RUNYARD_LAYER_FOLDER)
    get_target_property(layer ${name} RUNYARD_LAYER_NAME)
    get_target_property(order ${name} RUNYARD_LAYER_ORDER)
    runyard_layers_linked(${name} below)
    set(allowed ${folder})
    foreach(dep IN LISTS below)
      get_target_property(dep_folder ${dep} RUNYARD_LAYER_FOLDER)
      list(APPEND allowed ${dep_folder})
    endforeach()
    get_target_property(sources ${name} RUNYARD_LAYER_FILES)
    get_target_property(target_sources ${name} SOURCES)
    get_target_property(target_dir ${name} SOURCE_DIR)
    foreach(source IN LISTS target_sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${target_dir})
      string(FIND "${source}" "${PROJECT_SOURCE_DIR}/" in_project)
      if(source MATCHES "\\.(cpp|h)$" AND in_project EQUAL 0)
        list(APPEND sources ${source})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES sources)
    list(JOIN sources "\n" listed)
    file(CONFIGURE OUTPUT ${checks}/${name}.sources CONTENT "${listed}\n")
    add_custom_command(OUTPUT ${checks}/${name}.included
      COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DMAP=${checks}/layers.txt
              -DDEFINITIONS=${checks}/definitions.txt -DLAYER=${layer} -DFOLDER=${folder} "-DALLOWED=${allowed}"
              "-DORDER=${order}" -DSOURCES=${checks}/${name}.sources -DSTAMP=${checks}/${name}.included -P ${script}
      DEPENDS ${script} ${checks}/layers.txt ${checks}/definitions.txt ${checks}/${name}.sources ${sources}
      COMMENT "Layer check of ${layer}'s includes"
      VERBATIM)
    add_custom_target(${name}_include_check DEPENDS ${checks}/${name}.included)
    add_dependencies(${name} ${name}_include_check)
    add_dependencies(layer_checks ${name}_include_check ${name}_layer_check)
    # The link check names the calls that reach past the layer, and the rule.
    set(allowed_names "")
    foreach(dep IN LISTS below)
      get_target_property(dep_layer ${dep} RUNYARD_LAYER_NAME)
      list(APPEND allowed_names ${dep_layer})
    endforeach()
    if(NOT allowed_names)
      set(allowed_names "nothing of the project")
    endif()
    list(JOIN allowed_names "," allowed_text)
    set_property(TARGET ${name}_layer_check PROPERTY RULE_LAUNCH_LINK
      "${CMAKE_COMMAND} -DLAYER=${layer} \"-DALLOWED=${allowed_text}\" -DROOT=${PROJECT_SOURCE_DIR} -DMAP=${checks}/layers.txt -P ${PROJECT_SOURCE_DIR}/cmake/LayerLinkCheck.cmake --")
  endforeach()
  foreach(program Runyard runyard-cli)
    if(TARGET ${program})
      runyard_layers_linked(${program} linked)
      foreach(name IN LISTS linked)
        add_dependencies(${program} ${name}_layer_check)
      endforeach()
    endif()
  endforeach()
endfunction()

# Adds the include folders of imported `targets` to `name` as system headers, without linking them:
# for libraries that are opened on use.
function(runyard_headers_only name)
  foreach(headers_of ${ARGN})
    get_target_property(includes ${headers_of} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
      target_include_directories(${name} SYSTEM PRIVATE ${includes})
    endif()
  endforeach()
endfunction()
