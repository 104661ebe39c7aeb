# Tests of navigation: the rotary manager, naviframe and views.
set(UIF_NAV_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The rotary manager in the test process on the buffer engine, events
# injected through the efl-extension stand-in.
tn_add_gtest(ui_rotary_test SOURCES ${UIF_NAV_TEST_DIR}/test_rotary.cpp LIBS tn-ui-framework)

# The view manager in a real program, driven from outside with hostctl.
add_executable(tn-uif-nav ${UIF_NAV_TEST_DIR}/uif-nav/uif_nav.cpp)
target_link_libraries(tn-uif-nav PRIVATE tn-ui-data)
tn_target_defaults(tn-uif-nav)
tn_register_app(tn-uif-nav tn.test.uif-nav ui com.tunelox.w-tunelox TEST)

tn_add_gtest(ui_nav_test SOURCES ${UIF_NAV_TEST_DIR}/test_uif_nav.cpp LIBS tnhost tntest_ui)
target_include_directories(ui_nav_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(ui_nav_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
# The program shows its texts through the package's catalogues.
add_dependencies(ui_nav_test tn-uif-nav hostctl tn_edje_app-assist-efl tn_edje_tunelox
  tn_mo_w-tunelox_en tn_mo_media-deck-lite_en tn_mo_sys_string_en)

# Content views, naviframe controllers and the view manager in the test
# process, with the framework's theme.
tn_add_gtest(ui_views_test SOURCES ${UIF_NAV_TEST_DIR}/test_views.cpp LIBS tn-ui-framework)
target_compile_definitions(ui_views_test PRIVATE UIF_THEME_EDJ="${UIF_THEME_EDJ}")
add_dependencies(ui_views_test tn_edje_app-assist-efl)
