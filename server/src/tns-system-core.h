/* The system watchers: the charger, the battery level, the display state,
 * the device daemon's cool-down notice, and the service's CPU sleep lock.
 * The last value of each is kept; changes go to listeners through three
 * signals (tn-signal.h) whose value is the new value as an int
 * (GPOINTER_TO_INT): the charger state 0 or 1, the battery percent, the
 * display state (0 normal, 1 dimmed, 2 off).
 *
 * Everything runs on the main loop: the calls, the platform callbacks, the
 * delayed release, the cool-down notice and the signal listeners (called
 * inside the change, in the order they were added). Only the connection to
 * the system bus is made on a thread of the module's own. */
#ifndef TNS_SYSTEM_CORE_H
#define TNS_SYSTEM_CORE_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device daemon's bus name and where it sends the cool-down notice
 * (one string; "LimitAction" ends the service). Only the owner of the bus
 * name is listened to. */
#define TNS_SYSTEM_CORE_DEVICED_BUS_NAME "org.tizen.system.deviced"
#define TNS_SYSTEM_CORE_DEVICED_SYSNOTI_PATH "/Org/Tizen/System/DeviceD/SysNoti"
#define TNS_SYSTEM_CORE_DEVICED_SYSNOTI_IFACE "org.tizen.system.deviced.SysNoti"
#define TNS_SYSTEM_CORE_COOLDOWN_SIGNAL "CoolDownChanged"

/* Reads the three values, watches them, sets the exit policy's charging
 * item, and starts connecting to the system bus: the cool-down notice is
 * listened to once connected, a little after the call (never when the bus
 * cannot be reached: logged). 0, also when already initialised. */
int tns_system_core_init(void);
/* Stops every watch, deletes the signals, releases the sleep lock at once.
 * 0. */
int tns_system_core_deinit(void);

bool tns_system_core_get_charger_connected(void);
int tns_system_core_get_battery_capacity(void);
int tns_system_core_get_display_state(void);

/* The signal's id, created on the first call and the same afterwards; 0
 * (logged) before init. A change that comes before the first call is kept
 * but not emitted. The module owns and deletes the signals. */
unsigned int tns_system_core_get_charging_status_signal(void);
unsigned int tns_system_core_get_battery_capacity_signal(void);
unsigned int tns_system_core_get_display_state_signal(void);

/* Cancels a pending delayed release and holds the CPU lock. 0; -1 when the
 * platform refuses and the lock is not held. */
int tns_system_core_sleep_lock_request(void);
/* Cancels a pending delayed release; 0 seconds gives the lock back now,
 * otherwise once after that many seconds. A refused release is logged and
 * the lock counts as held. 0. */
int tns_system_core_sleep_lock_release(int seconds);

#ifdef __cplusplus
}
#endif

#endif
