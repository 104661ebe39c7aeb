/* Between the radio and the AVRCP target of the Bluetooth stand-in. */
#ifndef TN_BT_INTERNAL_H
#define TN_BT_INTERNAL_H

/* True while some bt_initialize is not undone (any thread). */
bool _bt_in_use(void);

#endif
