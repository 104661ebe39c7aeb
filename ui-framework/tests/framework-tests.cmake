# Tests of the UI framework.
set(UIF_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# Event bus and singletons: no window, no main loop.
tn_add_gtest(ui_event_bus_test SOURCES ${UIF_TEST_DIR}/test_event_bus.cpp LIBS tn-ui-framework)

# UI timers on the main loop, owners on a buffer canvas.
tn_add_gtest(ui_timer_test SOURCES ${UIF_TEST_DIR}/test_ui_timer.cpp LIBS tn-ui-framework)


# View, window and pop-up controllers in the test process, on the buffer
# engine with the framework's theme.
tn_add_gtest(ui_controllers_test SOURCES ${UIF_TEST_DIR}/test_controllers.cpp LIBS tn-ui-framework)
target_compile_definitions(ui_controllers_test PRIVATE UIF_THEME_EDJ="${UIF_THEME_EDJ}")
add_dependencies(ui_controllers_test tn_edje_app-assist-efl)

# The framework in a real program, driven from outside with hostctl.
add_executable(tn-uif-demo ${UIF_TEST_DIR}/uif-demo/uif_demo.cpp)
target_link_libraries(tn-uif-demo PRIVATE tn-ui-framework)
tn_target_defaults(tn-uif-demo)
tn_register_app(tn-uif-demo tn.test.uif-demo ui com.tunelox.w-tunelox TEST)

tn_add_gtest(ui_demo_test SOURCES ${UIF_TEST_DIR}/test_uif_demo.cpp LIBS tnhost tntest_ui)
target_include_directories(ui_demo_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
target_compile_definitions(ui_demo_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
add_dependencies(ui_demo_test tn-uif-demo hostctl tn_edje_app-assist-efl)
