/* The state the service publishes in the package's shared preferences,
 * written so that a value the store refused (a full folder) is not lost:
 * the module keeps the key's last value and writes it again on the main
 * loop after the next write of any published key that works, or when a
 * program comes to the front, and then broadcasts the event that makes the
 * programs read it. A key's first refused write is logged, the later ones
 * are not until it has been written again.
 *
 * Any thread; the retry runs on the main loop. Setters return the store's
 * result of their own write. */
#ifndef TNCS_PUBLISHED_H
#define TNCS_PUBLISHED_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes key. event (0: none) with event_value is what a retry that writes
 * the kept value broadcasts: the event the caller sends after a write. */
int tncs_published_set_int(const char *key, int value, int event, int event_value);
/* NULL writes the empty text. */
int tncs_published_set_string(const char *key, const char *value, int event);

/* The value the service published last for key: the one kept for a retry,
 * else the store's (with the store's result). */
int tncs_published_get_int(const char *key, int *value);
/* The same for a text, a copy the caller frees. */
int tncs_published_get_string(const char *key, char **value);

/* Asks for a retry of the kept values on the main loop; nothing when none
 * is kept. */
void tncs_published_retry(void);

void tncs_published_init(void);
/* Forgets the kept values (logged when there are any). */
void tncs_published_deinit(void);

#ifdef __cplusplus
}
#endif

#endif
