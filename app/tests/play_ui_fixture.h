/* tn-play-ui run as the main program, with the fake service in the
 * service's place recording what reaches it: the fixture of the login
 * screen and pop-up tests. SetUp ends with the program showing its base
 * screen, settled, and the service running. */
#ifndef TN_PLAY_UI_FIXTURE_H
#define TN_PLAY_UI_FIXTURE_H

#include <tnhost.h>

#include <gtest/gtest.h>

#include "test_root.h"
#include "tqc-client-wire.h"
#include "ui_program_fixture.h"

namespace playtest {

class PlayUiTest : public tntest::UiProgramTest {
protected:
	PlayUiTest() : UiProgramTest(TQC_MAIN_APP_ID, "tn.test.play-driver") {}

	void SetUp() override
	{
		UiProgramTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(alias(TQC_MAIN_APP_ID, "tn.test.play-ui", "ui"));
		ASSERT_NO_FATAL_FAILURE(alias(TQC_SERVICE_APP_ID, "tn.test.fake-server", "service"));
		ASSERT_EQ(0, tntest::launch(TQC_MAIN_APP_ID, {}));
		ASSERT_TRUE(root.wait_log("play ready", 15000)) << root.log();
		settle();
		ASSERT_TRUE(tntest::run_until([] { return tnhost_app_is_running(TQC_SERVICE_APP_ID); }, 8000));
	}
};

} // namespace playtest

#endif
