set(TN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# Flags for the project's own code (not for third-party headers).
set(TN_WARNINGS -Wall -Wextra -Werror)

if(TN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer keeps its own shadow of the memory where AddressSanitizer
# keeps its: one program cannot carry both.
if(TN_SANITIZE_THREAD AND TN_SANITIZE)
  message(FATAL_ERROR "TN_SANITIZE_THREAD and TN_SANITIZE cannot be on in one tree")
endif()
if(TN_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(tn_target_defaults target)
  target_compile_options(${target} PRIVATE ${TN_WARNINGS})
  get_target_property(type ${target} TYPE)
  if((TN_SANITIZE OR TN_SANITIZE_THREAD) AND type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${TN_CMAKE_DIR}/../tests/support/sanitizer_defaults.cpp)
  endif()
endfunction()

# The dynamic loader binds each symbol a program's libraries use by walking
# the program's libraries in the order of its NEEDED list until one defines
# it. Most of the thousands of bindings made at start (the system libraries
# are bound in full at load) are answered by the C and C++ runtimes, GLib
# and EFL's core; listed after the project's own libraries, each of those
# lookups first walked past all of them. This lists the given libraries
# (sonames the program loads anyway, or the project's library targets)
# first, in the order given; it changes what is searched first, not what a
# symbol binds to, as long as no two of
# them define one symbol differently (libm before libc: both carry frexp and
# ldexp, and libm's used to answer).
function(tn_link_libraries_first target)
  set(libs "")
  foreach(soname ${ARGN})
    if(TARGET ${soname})
      # one of the project's libraries, by its file in the build tree
      list(APPEND libs "$<TARGET_FILE:${soname}>")
    else()
      list(APPEND libs "-l:${soname}")
    endif()
  endforeach()
  list(JOIN libs " " libs)
  target_link_options(${target} PRIVATE "SHELL:-Wl,--push-state,--no-as-needed ${libs} -Wl,--pop-state")
endfunction()

# The screen programs' order: the host layer's user-interface library first,
# since it stands in for a few Elementary calls (elm_popup_add,
# elm_win_raise, elm_win_lower, elm_entry_imf_context_get) and must be found
# before Elementary; then the runtimes, EFL's object core, Eina, Evas,
# Elementary and the rest of EFL, which answer most of their bindings.
set(TN_UI_LIBRARIES_FIRST tnhost-ui libstdc++.so.6 libm.so.6 libc.so.6 libeo.so.1 libeina.so.1 libevas.so.1
  libelementary.so.1 libedje.so.1 libecore.so.1 libefl.so.1 libglib-2.0.so.0 libgcc_s.so.1)
# Then the libraries Elementary brings that bind the most symbols at load,
# most of them their own (libcrypto alone about 3,800): found only after the
# fifty libraries before them, each of those lookups walked past all of
# them. Only those this system's Elementary loads are listed, so no library
# is added.
set(_tn_ui_deep libcrypto.so.3 libdbus-1.so.3 libX11.so.6 libecore_x.so.1 libecore_con.so.1 libssl.so.3
  libmount.so.1 libsystemd.so.0)
find_library(TN_ELEMENTARY_LIBRARY NAMES libelementary.so.1 elementary)
if(TN_ELEMENTARY_LIBRARY)
  execute_process(COMMAND ldd ${TN_ELEMENTARY_LIBRARY} OUTPUT_VARIABLE _tn_elm_deps ERROR_QUIET)
  foreach(soname ${_tn_ui_deep})
    string(FIND "${_tn_elm_deps}" "${soname} =>" _at)
    if(NOT _at EQUAL -1)
      list(APPEND TN_UI_LIBRARIES_FIRST ${soname})
    endif()
  endforeach()
endif()

# Programs installed into a host root: each registration becomes one line of
# apps.manifest ("<app id> <exec> <type> <package>"), which `hostctl install`
# turns into the root's registry; each package's resource folder one line
# "@res <package> <folder>" (or "@shared-res"), which it copies into the
# package's folders of the root.
set(TN_MANIFEST_BUILD "${CMAKE_BINARY_DIR}/apps.manifest" CACHE INTERNAL "")
set(TN_MANIFEST_LINES "" CACHE INTERNAL "")
file(WRITE "${TN_MANIFEST_BUILD}.in" "")

# TEST marks a test peer: registered in test roots, never installed.
# METADATA "<key>=<value>" ... become the app's metadata entries (no spaces).
function(tn_register_app target app_id type package)
  cmake_parse_arguments(R "TEST" "" "METADATA" ${ARGN})
  set(meta "")
  foreach(entry ${R_METADATA})
    string(APPEND meta " ${entry}")
  endforeach()
  file(APPEND "${TN_MANIFEST_BUILD}.in" "${app_id} $<TARGET_FILE:${target}> ${type} ${package}${meta}\n")
  if(NOT R_TEST)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tunelox)
    set_property(GLOBAL APPEND PROPERTY TN_INSTALLED_APPS "${app_id} ${CMAKE_INSTALL_LIBEXECDIR}/tunelox/$<TARGET_FILE_NAME:${target}> ${type} ${package}${meta}")
  endif()
endfunction()

# A package's resources: the folder's contents go to the package's res/
# (shared/res/ with SHARED) when `hostctl install` installs the build tree's
# manifest. INSTALLED names the folder of the installed tree (relative to
# the prefix) that holds them after `cmake --install`.
function(tn_package_resources package folder)
  cmake_parse_arguments(R "SHARED" "INSTALLED" "" ${ARGN})
  set(kind "@res")
  if(R_SHARED)
    set(kind "@shared-res")
  endif()
  get_property(lines GLOBAL PROPERTY TN_MANIFEST_RESOURCES)
  if(NOT "${kind} ${package} ${folder}" IN_LIST lines)
    set_property(GLOBAL APPEND PROPERTY TN_MANIFEST_RESOURCES "${kind} ${package} ${folder}")
  endif()
  if(R_INSTALLED)
    get_property(lines GLOBAL PROPERTY TN_INSTALLED_RESOURCES)
    if(NOT "${kind} ${package} ${R_INSTALLED}" IN_LIST lines)
      set_property(GLOBAL APPEND PROPERTY TN_INSTALLED_RESOURCES "${kind} ${package} ${R_INSTALLED}")
    endif()
  endif()
endfunction()

function(tn_finish_manifest)
  get_property(resources GLOBAL PROPERTY TN_MANIFEST_RESOURCES)
  foreach(line ${resources})
    file(APPEND "${TN_MANIFEST_BUILD}.in" "${line}\n")
  endforeach()
  file(GENERATE OUTPUT "${TN_MANIFEST_BUILD}" INPUT "${TN_MANIFEST_BUILD}.in")
  get_property(apps GLOBAL PROPERTY TN_INSTALLED_APPS)
  get_property(resources GLOBAL PROPERTY TN_INSTALLED_RESOURCES)
  list(APPEND apps ${resources})
  string(REPLACE ";" "\n" apps_text "${apps}")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/apps.install.manifest" CONTENT "${apps_text}\n")
  install(FILES "${CMAKE_BINARY_DIR}/apps.install.manifest" DESTINATION ${CMAKE_INSTALL_DATADIR}/tunelox RENAME apps.manifest)
endfunction()

# A GoogleTest program whose cases ctest runs one process each, so cases
# run in parallel and a crash takes down one case only. Suites named
# <Name>Child are the halves a case runs as a child process of its own
# (--gtest_filter): they are no cases of their own, ctest does not list them.
include(GoogleTest)
function(tn_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${TN_CMAKE_DIR}/../tests/support/test_process.cpp)
  target_link_libraries(${name} PRIVATE tntest_support GTest::gtest GTest::gtest_main ${T_LIBS})
  tn_target_defaults(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing a sanitizer build's tests on a loaded machine outlasts the
    # default 5 s.
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${name}."
    TEST_FILTER "-*Child.*"
    PROPERTIES ENVIRONMENT "${TN_TEST_ENV}" TIMEOUT 300)
endfunction()

set(TN_TEST_ENV "ELM_ENGINE=buffer")
