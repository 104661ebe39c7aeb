/* The main program's module over the device interface: the display and
 * processor power locks, the display state as the framework events
 * EVENT_LCD_OFF (71) and EVENT_LCD_ON (73), posted on the EventDispatcher
 * only when they change, and whether the display is on.
 *
 * Static functions over module state; main loop only (the display-state
 * callback is delivered there). */
#ifndef SYSTEM_CORE_H
#define SYSTEM_CORE_H

#include <Ecore.h>
#include <device.h>

/* Lock types of setOn. */
enum {
	SYSTEM_CORE_LOCK_DISPLAY = 1,
	SYSTEM_CORE_LOCK_DISPLAY_DIM = 2, /* refused */
	SYSTEM_CORE_LOCK_CPU = 3,
};

class SystemCore {
public:
	/* Registers the display-state callback. */
	static void init();
	/* Takes (on) or releases a power lock. Processor-lock changes wait 1.0 s
	 * unless immediately, so that a quick on-off pair cancels out. */
	static void setOn(int type, bool on, bool immediately);
	/* False only for DISPLAY_STATE_SCREEN_OFF; a failed read counts as on. */
	static bool isDisplayOn();
	/* True when the read succeeded. */
	static bool getDisplayState(display_state_e *state);
	/* Applies a pending processor-lock change now. */
	static void flushCpuLock();
	static void display_state_change_cb(device_callback_e type, void *value, void *userData);

private:
	SystemCore() = delete;
	static Eina_Bool onCPULockTimerCb(void *data);
};

#endif
