/* The media-controller subscribers: programs that follow what the phone
 * plays through the media controller's "SUBSCRIBE" command. While any is
 * listed, companion mode keeps the phone's player-state topic subscribed;
 * changes are weighed one second after the last one.
 *
 * Main loop only (the count may be read from any thread). Functions return
 * 0 unless said. */
#ifndef TN_SUBSCRIBE_MANAGER_H
#define TN_SUBSCRIBE_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Most subscribers kept; a subscription beyond it is refused (-1). */
#define TN_SUBSCRIBE_MGR_MAX 32

int tn_subscribe_mgr_init(void);
/* Clears the list and the check timer. */
int tn_subscribe_mgr_deinit(void);
/* Adds (or refreshes) app_id; the platform's indicator, home screen and
 * watch-face host are never listed. -1 when the list is full or no memory. */
int tn_subscribe_mgr_add(const char *app_id);
int tn_subscribe_mgr_remove(const char *app_id);
int tn_subscribe_mgr_get_count(void);
/* Logs the list. */
int tn_subscribe_mgr_check_print(void);

#ifdef __cplusplus
}
#endif

#endif
