# Tests of the data layer. Preferences (across processes), list items and
# the page reader run in-process on a test host root; the list cache runs
# over the client library against the fake service (a real process on the
# real message port); one list travels from the demo backend through the
# real service into the cache.
tn_add_gtest(ui_data_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/test_preference_handler.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data/test_list_items.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data/test_json_parser.cpp
  LIBS tn-ui-data)

tn_add_gtest(ui_item_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/test_item_core.cpp
  LIBS tn-ui-data PkgConfig::JSONGLIB)
target_include_directories(ui_item_core_test PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
target_compile_definitions(ui_item_core_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(ui_item_core_test tn-fake-server hostctl)

find_package(OpenSSL REQUIRED)
tn_add_gtest(ui_list_service_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/test_list_service.cpp
  LIBS tn-ui-data OpenSSL::Crypto)
target_include_directories(ui_list_service_test PRIVATE ${CMAKE_SOURCE_DIR}/server/tests)
target_compile_definitions(ui_list_service_test PRIVATE TN_BACKEND_PEER="${TN_BACKEND_PEER}")
add_dependencies(ui_list_service_test w-tunelox.server)

# The page reader under libFuzzer, with the common library's JSON loader
# and the host modules it needs compiled from their sources.
set(_uif ${CMAKE_CURRENT_LIST_DIR}/..)
set(_pf ${CMAKE_SOURCE_DIR}/platform)
tn_add_fuzzer(fuzz_list_page
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_list_page.cpp
          ${_uif}/src/contents/parser/JsonParser.cpp
          ${_uif}/src/contents/data/ItemInfo.cpp ${_uif}/src/contents/data/ListItemInfo.cpp
          ${CMAKE_SOURCE_DIR}/common/src/tqc-common/tqc-common-json.cpp
          ${_pf}/dlog/dlog.cpp ${_pf}/host/host.cpp ${_pf}/appcore/app_common.cpp ${_pf}/host/state.cpp
          ${_pf}/host/dirwatch.cpp ${_pf}/host/mainloop.cpp
  INCLUDES ${_uif}/src/contents/data ${_uif}/src/contents/parser ${CMAKE_SOURCE_DIR}/common/include
           ${CMAKE_SOURCE_DIR}/tests/support ${TNHOST_INCLUDE_DIRS}
  PKG_MODULES glib-2.0 json-glib-1.0 ecore
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-list-page
  DICT ${CMAKE_SOURCE_DIR}/tests/support/fuzz/json-glib.dict)
