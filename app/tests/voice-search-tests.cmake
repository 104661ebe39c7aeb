# Voice and text search: the speech pieces headless on the host's
# scripted recogniser; the voice search and text-entry screens in the real
# main program with the real service and the demo backend.
tn_add_gtest(app_stt_test SOURCES ${TN_APP_TEST_DIR}/test_stt.cpp LIBS tunelox-app)
