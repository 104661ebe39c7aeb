# Tests of the common widgets and pop-ups.

# In the test process on the buffer engine, with the framework's themes.
tn_add_gtest(ui_widgets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_widgets.cpp LIBS tn-ui-data)
target_compile_definitions(ui_widgets_test PRIVATE UIF_EDJE_DIR="${TN_PKG_RES_STAGE}/${TN_SYSTEM_PACKAGE}/edje")
add_dependencies(ui_widgets_test tn_edje_app-assist-efl tn_edje_tunelox)
