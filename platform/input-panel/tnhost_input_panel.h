/* The host's input panel (on-screen keyboard) of entries without an input
 * method; see input_panel.cpp. Main thread only. */
#ifndef TNHOST_INPUT_PANEL_H
#define TNHOST_INPUT_PANEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Plays the wearer closing (show false) or bringing back (show true, for
 * the focused entry) the keyboard: the panels that change report it to
 * their input-panel callbacks on the main loop. Returns how many changed. */
int tnhost_input_panel_set(bool show);

#ifdef __cplusplus
}
#endif

#endif
