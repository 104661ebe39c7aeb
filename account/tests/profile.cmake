# Profile model, its app-control and rpc-port forms, and places.
foreach(t profile place)
  tn_add_gtest(account_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_${t}.cpp
    LIBS norvale-account)
  target_include_directories(account_${t}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
endforeach()

# The readers of profile and place answers under libFuzzer.
set(_pf ${CMAKE_SOURCE_DIR}/platform)
tn_add_fuzzer(fuzz_profile_reply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_profile_reply.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/norvale_account_profile.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/norvale_account_profile_keys.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/norvale_account_profile_wire.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/norvale_account_profile_tidl.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/norvale_account_place.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../src/AccountSvcStructs.cpp
          ${_pf}/rpc-port/rpc_port_parcel.cpp ${_pf}/bundle/bundle.cpp
          ${_pf}/dlog/dlog.cpp ${_pf}/host/host.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../include ${CMAKE_CURRENT_LIST_DIR}/../src ${TNHOST_INCLUDE_DIRS}
  PKG_MODULES glib-2.0 msgpack
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-profile)

# Place and profile requests against the stand-in agent.
tn_add_gtest(account_data_request_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_account_data_requests.cpp
  LIBS tn_account_test_support)
