# Cache layout, offline maps and login blob, sound manager, notifications.
# The sound and notification tests change the host state from another
# process: they run hostctl.
foreach(t paths offline_maps sound notification)
  tn_add_gtest(common_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage/test_${t}.cpp
    LIBS tunelox-common PkgConfig::JSONGLIB)
  target_include_directories(common_${t}_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/tests)
  target_compile_definitions(common_${t}_test PRIVATE HOSTCTL_PATH="$<TARGET_FILE:hostctl>")
  add_dependencies(common_${t}_test hostctl)
endforeach()
