// The system core against the host layer's device module: power locks as
// recorded in run/power-locks.json, display states from state/device.ini
// raising EVENT_LCD_OFF / EVENT_LCD_ON on the event bus.
#include "SystemCore.h"

#include "log_capture.h"
#include "test_root.h"

#include <EventDispatcher.h>
#include <tnhost.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

class Recorder : public EventListener {
public:
	Recorder() { EventDispatcher::getInstance()->attach(this); }
	~Recorder() override { EventDispatcher::getInstance()->detach(this); }
	void onEvent(EventMessage msg) override
	{
		if (msg.getId() == EVENT_LCD_OFF || msg.getId() == EVENT_LCD_ON)
			events.push_back(msg.getId());
	}
	std::vector<int> events;
};

class SystemCoreTest : public ::testing::Test {
protected:
	void SetUp() override { tnhost_mainloop_init(); }
	/* The locks this process holds, as the host recorded them. */
	std::string locks() const
	{
		std::string text = tntest::read_file(root.file("run/power-locks.json"));
		std::string held;
		for (const char *name : {"\"cpu\"", "\"display\""})
			if (text.find(name) != std::string::npos)
				held += held.empty() ? name : std::string(" ") + name;
		return held;
	}
	void setDisplay(const char *value) { ASSERT_EQ(tnhost_state_set("device", nullptr, "display", value), 0); }

	tntest::TestRoot root;
};

TEST_F(SystemCoreTest, CpuLockWaitsASecondAndQuickTogglesCancelOut)
{
	// On then off within the second: no lock is ever taken.
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, false);
	tntest::run_for(300);
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, false, false);
	tntest::run_for(1300);
	EXPECT_EQ(locks(), "");

	// On alone: taken once the second has passed, not before.
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, false);
	tntest::run_for(500);
	EXPECT_EQ(locks(), "");
	EXPECT_TRUE(tntest::run_until([&] { return locks() == "\"cpu\""; }, 3000));

	// Off then on again within the second: the lock stays held throughout.
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, false, false);
	tntest::run_for(200);
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, false);
	tntest::run_for(1300);
	EXPECT_EQ(locks(), "\"cpu\"");

	// Immediately, and a pending change flushed at once.
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, false, true);
	EXPECT_EQ(locks(), "");
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, false);
	SystemCore::flushCpuLock();
	EXPECT_EQ(locks(), "\"cpu\"");
}

TEST_F(SystemCoreTest, DisplayLockAndRefusedTypes)
{
	LogCapture log;
	SystemCore::setOn(SYSTEM_CORE_LOCK_DISPLAY, true, false);
	EXPECT_EQ(locks(), "\"display\"");
	SystemCore::setOn(SYSTEM_CORE_LOCK_DISPLAY, false, false);
	EXPECT_EQ(locks(), "");

	SystemCore::setOn(SYSTEM_CORE_LOCK_DISPLAY_DIM, true, true);
	EXPECT_TRUE(log.has("Unable to set power"));
	SystemCore::setOn(7, true, true);
	EXPECT_TRUE(log.has("Unsupported type to set"));
	EXPECT_EQ(locks(), "");
}

TEST_F(SystemCoreTest, LockFailuresAreLoggedAndNothingIsHeld)
{
	// The host cannot record locks while its lock file is a folder.
	ASSERT_EQ(tnhost_mkdirs(root.file("run/power-locks.json.lock").c_str(), 0755), 0);
	LogCapture log;
	SystemCore::setOn(SYSTEM_CORE_LOCK_DISPLAY, true, false);
	EXPECT_TRUE(log.has("display lock failed"));
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, true);
	EXPECT_TRUE(log.has("device_power_request_lock() .."));
	EXPECT_FALSE(log.has("CPU lock state [1]"));

	// Once the host can record again, the wanted lock is applied by the
	// next change: the failure did not count as held.
	ASSERT_EQ(rmdir(root.file("run/power-locks.json.lock").c_str()), 0);
	SystemCore::setOn(SYSTEM_CORE_LOCK_CPU, true, true);
	EXPECT_EQ(locks(), "\"cpu\"");
	EXPECT_TRUE(log.has("CPU lock state [1]"));
}

TEST_F(SystemCoreTest, DisplayStatesBecomeEventsOnlyWhenTheyChange)
{
	Recorder rec;
	SystemCore::init();

	setDisplay("off");
	ASSERT_TRUE(tntest::run_until([&] { return rec.events.size() == 1; }));
	EXPECT_EQ(rec.events[0], EVENT_LCD_OFF);
	EXPECT_FALSE(SystemCore::isDisplayOn());

	// Dimmed counts as on; back to normal repeats nothing.
	setDisplay("dim");
	ASSERT_TRUE(tntest::run_until([&] { return rec.events.size() == 2; }));
	EXPECT_EQ(rec.events[1], EVENT_LCD_ON);
	EXPECT_TRUE(SystemCore::isDisplayOn());
	setDisplay("on");
	tntest::run_for(300);
	EXPECT_EQ(rec.events.size(), 2u);

	// Two off notifications in a row post once.
	SystemCore::display_state_change_cb(DEVICE_CALLBACK_DISPLAY_STATE, (void *)(intptr_t)DISPLAY_STATE_SCREEN_OFF,
					     nullptr);
	SystemCore::display_state_change_cb(DEVICE_CALLBACK_DISPLAY_STATE, (void *)(intptr_t)DISPLAY_STATE_SCREEN_OFF,
					     nullptr);
	ASSERT_EQ(rec.events.size(), 3u);
	EXPECT_EQ(rec.events[2], EVENT_LCD_OFF);
}

TEST_F(SystemCoreTest, FirstNotificationAlwaysPostsAndUnreadableStateCountsAsOn)
{
	Recorder rec;
	SystemCore::display_state_change_cb(DEVICE_CALLBACK_DISPLAY_STATE, (void *)(intptr_t)DISPLAY_STATE_NORMAL,
					     nullptr);
	ASSERT_EQ(rec.events, std::vector<int>{EVENT_LCD_ON});

	display_state_e state = DISPLAY_STATE_SCREEN_OFF;
	EXPECT_TRUE(SystemCore::getDisplayState(&state));
	EXPECT_EQ(state, DISPLAY_STATE_NORMAL);
	setDisplay("flickering");
	EXPECT_FALSE(SystemCore::getDisplayState(&state));
	EXPECT_TRUE(SystemCore::isDisplayOn());
}

} // namespace
