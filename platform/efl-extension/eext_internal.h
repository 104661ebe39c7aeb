/* What the host's UI side needs of the efl-extension stand-in. Main thread. */
#ifndef EEXT_INTERNAL_H
#define EEXT_INTERNAL_H

#include "efl_extension.h"

/* The object a back or more key press goes to: the one registered most
 * recently that is visible; NULL when there is none. */
Evas_Object *_eext_key_receiver(Eext_Callback_Type type);
/* Delivers a key press to the receiver (first call _eext_key_receiver;
 * the callbacks may delete it); returns it, or NULL. */
Evas_Object *_eext_key_dispatch(Eext_Callback_Type type);

/* Delivers one rotary event; true when a callback handled it. *receiver
 * gets the activated object (NULL when none). */
bool _eext_rotary_dispatch(Eext_Rotary_Event_Direction dir, unsigned int time_stamp, Evas_Object **receiver);

/* Maps the host's keys and mouse wheel onto back, more and rotary events
 * (real windows); undone by the second call. */
void _eext_host_input_start(void);
void _eext_host_input_stop(void);

/* Forgets every registration (the program ends). */
void _eext_reset(void);

/* The circle progress bar's state for the tree dump: true when obj is one. */
bool _eext_progressbar_state(const Evas_Object *obj, double *value, double *angle);

#endif
