/* The offline sync policy: when downloaded lists may be refreshed by the
 * service itself (charging, battery above 19 %, Wi-Fi, display off, 5 MiB
 * free, automatic sync allowed), the exit policy's charging item, and the
 * exit policy's wall-clock check on battery changes and when the display
 * comes on. It follows the system watchers' signals (tns-system-core.h)
 * and decides 30 seconds after start, after the charger is plugged in,
 * after the display goes off while charging, and after the battery reaches
 * 20 % while charging.
 *
 * Main loop only: the calls, the listeners and the timer. */
#ifndef TNS_SYNC_MANAGER_H
#define TNS_SYNC_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Listens to the system watchers' signals and starts the 30-second timer.
 * 0; -1 ("offline feature disabled") when the offline feature is off. Call
 * after tns_system_core_init. */
int tns_sync_mgr_init(void);
/* Cancels the timer and removes the listeners. 0. */
int tns_sync_mgr_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
