# List page files: Web API and phone replies converted into pages, and the
# readers of pages and replies.
tn_add_gtest(server-json-pages-test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_json_pages.cpp
  LIBS tunelox-server-core)

# The Web API reply conversion under libFuzzer, with the service modules it
# needs compiled from their sources.
set(_pf ${CMAKE_SOURCE_DIR}/platform)
tn_add_fuzzer(fuzz_web_page
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_web_page.cpp
          ${CMAKE_SOURCE_DIR}/server/src/tn-json.cpp ${CMAKE_SOURCE_DIR}/server/src/tn-provision.cpp
          ${CMAKE_SOURCE_DIR}/server/src/tn-crypto.cpp
          ${CMAKE_SOURCE_DIR}/common/src/tqc-common/tqc-common.cpp
          ${CMAKE_SOURCE_DIR}/common/src/tqc-common/tqc-common-json.cpp
          ${_pf}/dlog/dlog.cpp ${_pf}/host/host.cpp ${_pf}/appcore/app_common.cpp ${_pf}/host/state.cpp ${_pf}/host/dirwatch.cpp ${_pf}/host/mainloop.cpp
          ${_pf}/storage/storage.cpp ${_pf}/system-info/system_info.cpp
          ${_pf}/system-settings/system_settings.cpp ${_pf}/vconf/vconf.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/server/src ${CMAKE_SOURCE_DIR}/common/include ${CMAKE_SOURCE_DIR}/common/src
           ${TNHOST_INCLUDE_DIRS}
  PKG_MODULES glib-2.0 json-glib-1.0 libcrypto ecore
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-web-page)

# Standalone lists through the running service against the demo backend's
# Web API over HTTPS, asked for by this test process as the main program.
tn_add_gtest(server-web-lists-test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_web_lists.cpp
  LIBS tunelox-common tnhost OpenSSL::Crypto PkgConfig::JSONGLIB)
target_compile_definitions(server-web-lists-test PRIVATE TN_BACKEND_PEER="${TN_BACKEND_PEER}")
add_dependencies(server-web-lists-test w-tunelox.server)
target_compile_definitions(server-web-lists-test PRIVATE TN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ${TN_DL_STAND_IN_DEF})
add_dependencies(server-web-lists-test tn-dl-stand-in)

# List-updated checks in-process, against the backend and the engine
# stand-in.
tn_add_gtest(server-web-checks-test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_web_checks.cpp
  LIBS tunelox-server-core OpenSSL::Crypto)
target_compile_definitions(server-web-checks-test PRIVATE TN_BACKEND_PEER="${TN_BACKEND_PEER}")
