/* The volume screen's arithmetic, apart from any widget: the bezel's step
 * per event, the level a tap on the ring asks for and the mute button's
 * toggle. Pure functions; any thread. */
#ifndef TNV_RULES_H
#define TNV_RULES_H

namespace TnvRules {

/* Remote mode: an event at most this many ms after the last accepted one
 * is ignored. */
const int kRemoteMinGapMs = 70;

/* Local mode: the step of a bezel event gapMs after the current burst
 * began, on a ring of range min..max. *newBurst is set when the event
 * starts a new burst (more than 500 ms after the last one began). */
int localStep(int gapMs, double min, double max, bool *newBurst);

/* The volume one step moves current to: clockwise up to (int)max,
 * counter-clockwise down to 0. */
int stepVolume(int current, int step, bool clockwise, double max);

/* Degrees clockwise from straight up (0..360) of the point (x, y) seen
 * from the centre (cx, cy). The centre itself is 0. */
double touchAngle(int cx, int cy, int x, int y);

/* The level a tap at angle asks for on a scale 0..maxVolume. */
int touchLevel(double angle, int maxVolume);

/* The mute button. What a click at volume current sets, last being the
 * volume before the last mute (never negative); *nextLast is what is
 * remembered afterwards. */
int muteTarget(int current, int last, int *nextLast);

} // namespace TnvRules

#endif
