# The login and settings screens: w-tunelox with the real service and the
# demo backend (PIN pairing approved on the backend's own page; settings
# checked where the service keeps them), and headless tables of their rules.
find_package(OpenSSL REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
tn_add_gtest(app_login_settings_test
  SOURCES ${TN_APP_TEST_DIR}/test_login_settings.cpp
  LIBS tunelox-app tnhost tntest_ui tunelox-common OpenSSL::Crypto PkgConfig::CURL PkgConfig::JSONGLIB)
target_include_directories(app_login_settings_test PRIVATE
  ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(app_login_settings_test PRIVATE
  HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}"
  AGENT_PATH="$<TARGET_FILE:tn-account-agent>")
add_dependencies(app_login_settings_test w-tunelox w-tunelox.server hostctl tn-account-agent
  tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_mo_w-tunelox_en tn_mo_sys_string_en)

# The password login screen, its input page and the account-linking
# question in tn-play-ui, with the fake service recording the requests and
# the simulated phone answering the linking request.
tn_add_gtest(app_login_ui_test SOURCES ${TN_APP_TEST_DIR}/test_login_ui.cpp
  LIBS tnhost tntest_ui PkgConfig::GLIB PkgConfig::JSONGLIB)
target_include_directories(app_login_ui_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests
  ${CMAKE_SOURCE_DIR}/common/include ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/server/tests)
target_compile_definitions(app_login_ui_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>"
  TN_PHONE_PEER="${TN_PHONE_PEER}")
add_dependencies(app_login_ui_test tn-play-ui tn-fake-server hostctl tn_edje_tunelox tn_edje_app-assist-efl
  tn_mo_w-tunelox_en)

# The settings of a watch that offers companion mode: only the build with
# the standalone-only switch off has the mode chooser's rows; labelled
# companion, as that build's CI run selects.
if(NOT TN_ONLY_STANDALONE)
  add_executable(app_settings_companion_test ${TN_APP_TEST_DIR}/test_settings_companion.cpp)
  target_link_libraries(app_settings_companion_test PRIVATE tntest_support GTest::gtest GTest::gtest_main
    tunelox-app tnhost tntest_ui tunelox-common OpenSSL::Crypto PkgConfig::CURL PkgConfig::JSONGLIB)
  tn_target_defaults(app_settings_companion_test)
  target_include_directories(app_settings_companion_test PRIVATE
    ${CMAKE_SOURCE_DIR}/server/tests ${CMAKE_SOURCE_DIR}/common/tests ${CMAKE_SOURCE_DIR}/platform/tests)
  target_compile_definitions(app_settings_companion_test PRIVATE
    HOSTCTL_PATH="$<TARGET_FILE:hostctl>" TN_BACKEND_PEER="${TN_BACKEND_PEER}")
  add_dependencies(app_settings_companion_test w-tunelox w-tunelox.server hostctl
    tn_edje_tunelox tn_edje_tn-custom-theme tn_edje_app-assist-efl tn_theme_tables tn_mo_w-tunelox_en
    tn_mo_sys_string_en)
  gtest_discover_tests(app_settings_companion_test DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "app_settings_companion_test."
    PROPERTIES ENVIRONMENT "${TN_TEST_ENV}" TIMEOUT 300 LABELS companion)
endif()

# The phone's account-linking answer and the companion manager's version
# text under libFuzzer (see cmake/TnFuzz.cmake).
set(_pf ${CMAKE_SOURCE_DIR}/platform)
tn_add_fuzzer(fuzz_link_answer
  SOURCES ${TN_APP_TEST_DIR}/fuzz/fuzz_link_answer.cpp ${CMAKE_SOURCE_DIR}/app/src/core/TnLinkAccountMessage.cpp
          ${CMAKE_SOURCE_DIR}/common/src/tqc-common/tqc-common-json.cpp
          ${_pf}/dlog/dlog.cpp ${_pf}/host/host.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/app/src/core ${CMAKE_SOURCE_DIR}/common/include ${TNHOST_INCLUDE_DIRS}
  PKG_MODULES glib-2.0 json-glib-1.0
  CORPUS ${TN_APP_TEST_DIR}/fuzz/corpus-link-answer)
