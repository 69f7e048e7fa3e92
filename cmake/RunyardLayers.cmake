# A layer: one folder's sources as a static library that links only the layers below it, and a check
# the build makes of that. Headers are included from the project root.
#
# runyard_layer(name folder DEPS lib...) builds ${name} from ${folder}/*.cpp and *.h (that folder
# only, not its subfolders), linking the DEPS publicly. The check links every object of the library
# into a stub program with nothing but those DEPS: a file that calls into a folder its layer does not
# declare leaves an undefined reference, and the build stops there.
function(runyard_layer name folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  runyard_layer_check(${name})
endfunction()

# The check alone, for a layer library built elsewhere: ${name}_layer_check links every object of
# ${name} into a stub program with nothing but the libraries ${name} declares.
function(runyard_layer_check name)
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
