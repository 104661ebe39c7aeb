/* What the host's UI side needs of the efl-extension stand-in. Main thread. */
#ifndef EEXT_INTERNAL_H
#define EEXT_INTERNAL_H

#include "efl_extension.h"

/* Delivers a back or more key press; returns the receiving object (NULL
 * when nobody registered for it is visible). */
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
