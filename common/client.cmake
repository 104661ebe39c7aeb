# Connection, requests, events and published state (src/tqc-client), the
# common utilities (src/tqc-common, src/tunelox-common) and the feature
# switches (src/tunelox-feature).

# The product is standalone-only; the companion build turns this off.
option(TN_ONLY_STANDALONE "tqc_common_is_only_standalone answers true" ON)

list(APPEND TQC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-client/tqc-client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-client/tqc-client-event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-client/tqc-client-request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-client/tqc-client-state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-common/tqc-common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-common/tqc-common-cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tunelox-common/tunelox-common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tunelox-feature/tunelox-feature.cpp)
list(APPEND TQC_PRIVATE_LIBS PkgConfig::GLIB)

if(TN_ONLY_STANDALONE)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/tunelox-feature/tunelox-feature.cpp
    PROPERTIES COMPILE_DEFINITIONS TN_ONLY_STANDALONE=1)
else()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/tunelox-feature/tunelox-feature.cpp
    PROPERTIES COMPILE_DEFINITIONS TN_ONLY_STANDALONE=0)
endif()
