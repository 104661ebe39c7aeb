/* Power locks and display state over the device interface. A processor-lock
 * change waits a second so that a quick off-on or on-off pair cancels out:
 * each call cancels the pending change, and when the timer fires the held
 * state may already be the wanted one. */
#include "SystemCore.h"

#include "TnLog.h"

#include <EventDispatcher.h>

#include <stdint.h>

#define CPU_LOCK_DELAY 1.0

static Ecore_Timer *cpuLockTimer = nullptr;
static bool cpuLockWanted = false;
static bool cpuLockHeld = false;
static bool displayLockHeld = false;
static int lastDisplayEvent = -1;

static void _cancelCpuLockTimer()
{
	if (cpuLockTimer) {
		ecore_timer_del(cpuLockTimer);
		cpuLockTimer = nullptr;
	}
}

/* Applies cpuLockWanted when it differs from what is held. */
static void _applyCpuLock()
{
	if (cpuLockWanted == cpuLockHeld)
		return;
	if (cpuLockWanted) {
		int ret = device_power_request_lock(POWER_LOCK_CPU, 0);
		if (ret != DEVICE_ERROR_NONE) {
			TN_LOGE("device_power_request_lock() .. [%d]", ret);
			return;
		}
	} else {
		int ret = device_power_release_lock(POWER_LOCK_CPU);
		if (ret != DEVICE_ERROR_NONE) {
			TN_LOGE("device_power_release_lock() .. [%d]", ret);
			return;
		}
	}
	cpuLockHeld = cpuLockWanted;
	TN_LOGI("CPU lock state [%d]", cpuLockHeld);
}

static void _setDisplayLock(bool on)
{
	if (on) {
		int ret = device_power_request_lock(POWER_LOCK_DISPLAY, 0);
		displayLockHeld = ret == DEVICE_ERROR_NONE;
		if (!displayLockHeld)
			TN_LOGE("display lock failed [%d]", ret);
	} else {
		int ret = device_power_release_lock(POWER_LOCK_DISPLAY);
		displayLockHeld = ret != DEVICE_ERROR_NONE;
		if (displayLockHeld)
			TN_LOGE("display unlock failed [%d]", ret);
	}
}

Eina_Bool SystemCore::onCPULockTimerCb(void *)
{
	cpuLockTimer = nullptr;
	_applyCpuLock();
	return ECORE_CALLBACK_CANCEL;
}

void SystemCore::setOn(int type, bool on, bool immediately)
{
	switch (type) {
	case SYSTEM_CORE_LOCK_DISPLAY:
		_setDisplayLock(on);
		break;
	case SYSTEM_CORE_LOCK_DISPLAY_DIM:
		TN_LOGE("Unable to set power");
		break;
	case SYSTEM_CORE_LOCK_CPU:
		_cancelCpuLockTimer();
		cpuLockWanted = on;
		if (on == cpuLockHeld)
			break;
		if (immediately) {
			_applyCpuLock();
			break;
		}
		cpuLockTimer = ecore_timer_add(CPU_LOCK_DELAY, onCPULockTimerCb, nullptr);
		if (!cpuLockTimer) {
			TN_LOGE("cpu lock timer failed: applied now");
			_applyCpuLock();
		}
		break;
	default:
		TN_LOGE("Unsupported type to set [%d]", type);
		break;
	}
}

void SystemCore::flushCpuLock()
{
	_cancelCpuLockTimer();
	_applyCpuLock();
}

bool SystemCore::getDisplayState(display_state_e *state)
{
	if (!state)
		return false;
	int ret = device_display_get_state(state);
	if (ret != DEVICE_ERROR_NONE) {
		TN_LOGE("device_display_get_state() .. [%d]", ret);
		return false;
	}
	return true;
}

bool SystemCore::isDisplayOn()
{
	/* A failed read leaves the state normal: the display counts as on. */
	display_state_e state = DISPLAY_STATE_NORMAL;
	if (!getDisplayState(&state))
		state = DISPLAY_STATE_NORMAL;
	return state != DISPLAY_STATE_SCREEN_OFF;
}

void SystemCore::display_state_change_cb(device_callback_e, void *value, void *)
{
	int state = (int)(intptr_t)value;
	TN_LOGI("LCD state[%d]", state);
	int event = state == DISPLAY_STATE_SCREEN_OFF ? EVENT_LCD_OFF : EVENT_LCD_ON;
	if (event == lastDisplayEvent)
		return;
	lastDisplayEvent = event;
	EventDispatcher::getInstance()->dispatch(EventMessage(event, nullptr));
}

void SystemCore::init()
{
	int ret = device_add_callback(DEVICE_CALLBACK_DISPLAY_STATE, display_state_change_cb, nullptr);
	if (ret != DEVICE_ERROR_NONE) {
		TN_LOGE("fail to device_add_callback()");
		return;
	}
	TN_LOGI("Finished to device state change changed.");
}
