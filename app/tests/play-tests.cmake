# The playback facade, pop-ups and error pages.

# The facade against the fake service on the host message port (no window).
tn_add_gtest(app_play_core_test SOURCES ${TN_APP_TEST_DIR}/test_play_core.cpp
  LIBS tunelox-app PkgConfig::GLIB PkgConfig::JSONGLIB)
target_include_directories(app_play_core_test PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
target_compile_definitions(app_play_core_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(app_play_core_test tn-fake-server hostctl)

# A small program that shows the pop-ups and error pages, driven from
# outside with hostctl ui and launch requests.
add_executable(tn-play-ui ${TN_APP_TEST_DIR}/play-ui/play_ui.cpp)
target_link_libraries(tn-play-ui PRIVATE tunelox-app)
tn_target_defaults(tn-play-ui)
tn_register_app(tn-play-ui tn.test.play-ui ui com.tunelox.w-tunelox TEST)

tn_add_gtest(app_play_ui_test SOURCES ${TN_APP_TEST_DIR}/test_play_ui.cpp
  LIBS tnhost tntest_ui PkgConfig::GLIB PkgConfig::JSONGLIB)
target_include_directories(app_play_ui_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests
  ${CMAKE_SOURCE_DIR}/common/include ${CMAKE_SOURCE_DIR}/common/tests)
target_compile_definitions(app_play_ui_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(app_play_ui_test tn-play-ui tn-fake-server hostctl tn_edje_tunelox tn_edje_app-assist-efl)
