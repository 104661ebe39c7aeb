tn_add_gtest(server_iap_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iap_link.cpp LIBS tn-inter-app)

set(_iap_dir ${CMAKE_SOURCE_DIR}/server/src/inter-app)
tn_add_fuzzer(fuzz_iap_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_iap_frame.cpp ${_iap_dir}/iap-smf-packer.cpp
          ${CMAKE_SOURCE_DIR}/platform/dlog/dlog.cpp ${CMAKE_SOURCE_DIR}/platform/host/host.cpp
  INCLUDES ${_iap_dir} ${TNHOST_INCLUDE_DIRS}
  PKG_MODULES glib-2.0
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-iap-frame)
tn_add_fuzzer(fuzz_iap_unpack
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_iap_unpack.cpp ${_iap_dir}/iap-msg-unpack.cpp
          ${_iap_dir}/iap-msg-pack.cpp
          ${CMAKE_SOURCE_DIR}/platform/dlog/dlog.cpp ${CMAKE_SOURCE_DIR}/platform/host/host.cpp
  INCLUDES ${_iap_dir} ${TNHOST_INCLUDE_DIRS}
  DEFINES MSGPACK_NO_BOOST
  PKG_MODULES glib-2.0 json-glib-1.0 msgpack
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus-iap-unpack)

# The frame writer and reader against the simulated phone, over its socket.
tn_add_gtest(server_iap_link_io_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iap_link_io.cpp
  LIBS tn-inter-app PkgConfig::JSONGLIB)
target_compile_definitions(server_iap_link_io_test PRIVATE TN_PHONE_PEER="${TN_PHONE_PEER}")

# The phone's payload readers and the provisioned credentials.
find_package(OpenSSL REQUIRED)
tn_add_gtest(server_iap_readers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iap_readers.cpp LIBS tn-iap
  OpenSSL::Crypto)

# The companion stack against the simulated phone. It is reached only where
# tqc_common_is_only_standalone answers false (TN_ONLY_STANDALONE=OFF): there
# the end-to-end cases run, labelled companion; the product build checks the
# refusal.
set(_iap_companion_test server_iap_companion_test)
if(TN_ONLY_STANDALONE)
  set(_iap_companion_test server_iap_standalone_test)
endif()
add_executable(${_iap_companion_test} ${CMAKE_CURRENT_LIST_DIR}/test_iap_companion.cpp)
target_link_libraries(${_iap_companion_test} PRIVATE tntest_support GTest::gtest GTest::gtest_main tn-iap
  PkgConfig::JSONGLIB OpenSSL::Crypto)
target_compile_definitions(${_iap_companion_test} PRIVATE TN_PHONE_PEER="${TN_PHONE_PEER}"
  TN_TEST_ONLY_STANDALONE=$<BOOL:${TN_ONLY_STANDALONE}>)
tn_target_defaults(${_iap_companion_test})
if(TN_ONLY_STANDALONE)
  gtest_discover_tests(${_iap_companion_test} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${_iap_companion_test}."
    PROPERTIES ENVIRONMENT "${TN_TEST_ENV}" TIMEOUT 120)
else()
  gtest_discover_tests(${_iap_companion_test} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${_iap_companion_test}."
    PROPERTIES ENVIRONMENT "${TN_TEST_ENV}" TIMEOUT 120 LABELS companion)
endif()
