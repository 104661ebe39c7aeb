# Checks that every class of the main program is built. While classes were
# built one by one, app/src/placeholder.cpp listed exactly those not built
# yet; with every class built the file is gone, and the check keeps a new
# header from being left without its class. A class is built when a source other than the placeholder file
# defines one of its members (a line starting at column 0 with
# "<Class>::" in it). Every header <Class>.h names a class: it must be
# built or have a "// <Class>" group in the placeholder file, and no built
# class may keep its group. Headers that declare nothing to build
# (constants, inline-only classes) are listed in header_only.
# Run: cmake -DAPP_SRC=<app/src> -P check-placeholder.cmake
cmake_minimum_required(VERSION 3.16)
set(header_only TnAppData TnAppEvent TnLog)

file(GLOB_RECURSE headers "${APP_SRC}/*.h")
file(GLOB_RECURSE sources "${APP_SRC}/*.cpp")
list(FILTER sources EXCLUDE REGEX "/placeholder\\.cpp$")

# Column-0 lines of every real source: where definitions start.
set(definitions "")
foreach(src ${sources})
  file(STRINGS "${src}" lines REGEX "^[A-Za-z_~].*::")
  list(APPEND definitions ${lines})
endforeach()

function(is_built name out)
  set(found FALSE)
  foreach(line ${definitions})
    if(line MATCHES "(^|[^A-Za-z0-9_:])([A-Za-z_][A-Za-z0-9_]*::)?${name}::")
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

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
  is_built(${name} built)
  if(built)
    string(APPEND errors "\n  ${name}: built but still in the placeholder file")
  endif()
endforeach()
foreach(h ${headers})
  get_filename_component(name "${h}" NAME_WE)
  if(name IN_LIST header_only OR name IN_LIST listed)
    continue()
  endif()
  is_built(${name} built)
  if(NOT built)
    string(APPEND errors "\n  ${name}: not built and missing from the placeholder file")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "placeholder file out of date:${errors}")
endif()
list(LENGTH listed n)
message(STATUS "placeholder file lists ${n} classes not built yet")
