# Checks that app/src/placeholder.cpp lists exactly the classes that are not
# built yet: a "// <Class>" group for every header <Class>.h without its own
# <Class>.cpp, and no group for a class whose .cpp exists. Headers that
# declare nothing to build (constants, inline-only classes) are listed in
# header_only.
# Run: cmake -DAPP_SRC=<app/src> -P check-placeholder.cmake
cmake_minimum_required(VERSION 3.16)
set(header_only TnAppData TnAppEvent TnLog)

file(GLOB_RECURSE headers "${APP_SRC}/*.h")
file(GLOB_RECURSE sources "${APP_SRC}/*.cpp")
set(built "")
foreach(src ${sources})
  get_filename_component(name "${src}" NAME_WE)
  list(APPEND built ${name})
endforeach()

set(listed "")
if(EXISTS "${APP_SRC}/placeholder.cpp")
  file(STRINGS "${APP_SRC}/placeholder.cpp" lines REGEX "^// [A-Za-z_][A-Za-z0-9_]*$")
  foreach(line ${lines})
    string(REGEX REPLACE "^// " "" name "${line}")
    list(APPEND listed ${name})
  endforeach()
endif()

set(errors "")
foreach(name ${listed})
  if(name IN_LIST built)
    string(APPEND errors "\n  ${name}: built (${name}.cpp exists) but still in the placeholder file")
  endif()
endforeach()
foreach(h ${headers})
  get_filename_component(name "${h}" NAME_WE)
  if(NOT name IN_LIST built AND NOT name IN_LIST header_only AND NOT name IN_LIST listed)
    string(APPEND errors "\n  ${name}: not built and missing from the placeholder file")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "placeholder file out of date:${errors}")
endif()
list(LENGTH listed n)
message(STATUS "placeholder file lists ${n} classes not built yet")
