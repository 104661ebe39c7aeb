# libFuzzer targets, built with clang beside the gcc build: each compiles
# its own sources with -fsanitize=fuzzer and runs under ctest for a bounded
# time over the corpus kept in the repository (new inputs go to a
# temporary folder, never into the repository), with the dictionary of
# tokens DICT names, if any. Undefined behaviour ends the run as a failure,
# as in the sanitized test build.
find_program(TN_CLANGXX NAMES clang++ clang++-14)

function(tn_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS;DICT" "SOURCES;INCLUDES;DEFINES;PKG_MODULES" ${ARGN})
  if(NOT TN_BUILD_FUZZERS OR NOT TN_CLANGXX)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  pkg_check_modules(FUZZDEP_${name} REQUIRED ${F_PKG_MODULES})
  set(incs "")
  foreach(dir ${F_INCLUDES})
    list(APPEND incs "-I${dir}")
  endforeach()
  set(defs "")
  foreach(def ${F_DEFINES})
    list(APPEND defs "-D${def}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${TN_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -Wall -Wextra -Werror ${defs} ${incs} ${FUZZDEP_${name}_CFLAGS}
            ${F_SOURCES} -o "${out}" ${FUZZDEP_${name}_LDFLAGS} -lpthread
    DEPENDS ${F_SOURCES}
    COMMAND_EXPAND_LISTS
    COMMENT "Building fuzzer ${name}")
  add_custom_target(${name}_build ALL DEPENDS "${out}")
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-fuzzer.sh "${out}" "${F_CORPUS}" ${F_SECONDS} ${F_DICT})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()
