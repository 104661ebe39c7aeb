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
  ${CMAKE_CURRENT_LIST_DIR}/src/tqc-common/tqc-common-json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tunelox-common/tunelox-common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tunelox-feature/tunelox-feature.cpp)
list(APPEND TQC_PRIVATE_LIBS PkgConfig::GLIB_CORE tn_deferred)

# Effortless login and easy control are off in the product; the test build
# turns them on.
option(TN_EFFORTLESS_LOGIN "tn_feature_is_effortless_login_available answers true" OFF)
option(TN_EASY_CONTROL "tn_feature_enable_easy_control answers true" OFF)

if(TN_ONLY_STANDALONE)
  set(TN_FEATURE_DEFINITIONS TN_ONLY_STANDALONE=1)
else()
  set(TN_FEATURE_DEFINITIONS TN_ONLY_STANDALONE=0)
endif()
if(TN_EFFORTLESS_LOGIN)
  list(APPEND TN_FEATURE_DEFINITIONS TN_EFFORTLESS_LOGIN=1)
else()
  list(APPEND TN_FEATURE_DEFINITIONS TN_EFFORTLESS_LOGIN=0)
endif()
if(TN_EASY_CONTROL)
  list(APPEND TN_FEATURE_DEFINITIONS TN_EASY_CONTROL=1)
else()
  list(APPEND TN_FEATURE_DEFINITIONS TN_EASY_CONTROL=0)
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/tunelox-feature/tunelox-feature.cpp
  PROPERTIES COMPILE_DEFINITIONS "${TN_FEATURE_DEFINITIONS}")
