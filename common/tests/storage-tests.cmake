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

# The readers of the offline maps and the login blob file under libFuzzer
# (see cmake/TnFuzz.cmake), with the host modules they need compiled from
# their sources.
set(_pf ${CMAKE_SOURCE_DIR}/platform)
set(_cs ${CMAKE_SOURCE_DIR}/common/src)
tn_add_fuzzer(fuzz_offline_maps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_offline_maps.cpp
          ${_cs}/tqc-prefetch-json/tqc-prefetch-json.cpp ${_cs}/tqc-prefetch-json/tqc-login-blob.cpp
          ${_cs}/tqc-common/tqc-common-json.cpp ${_cs}/tqc-common/tqc-common.cpp
          ${_cs}/tn-library-path-helper/tn-library-path-helper.cpp ${_cs}/tqc-client/tqc-client-state.cpp
          ${_cs}/tunelox-feature/tunelox-feature.cpp
          ${_pf}/dlog/dlog.cpp ${_pf}/host/host.cpp ${_pf}/host/state.cpp ${_pf}/host/dirwatch.cpp
          ${_pf}/host/mainloop.cpp ${_pf}/appcore/app_common.cpp ${_pf}/preference/preference.cpp
          ${_pf}/system-info/system_info.cpp ${_pf}/storage/storage.cpp ${_pf}/system-settings/system_settings.cpp
          ${_pf}/vconf/vconf.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/common/include ${_cs} ${CMAKE_SOURCE_DIR}/tests/support ${TNHOST_INCLUDE_DIRS}
  DEFINES ${TN_FEATURE_DEFINITIONS}
  PKG_MODULES glib-2.0 json-glib-1.0 ecore
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-offline-maps
  DICT ${CMAKE_SOURCE_DIR}/tests/support/fuzz/json-glib.dict)
