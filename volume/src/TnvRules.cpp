/* The volume screen's arithmetic. */
#include "TnvRules.h"

#include <math.h>

namespace TnvRules {

namespace {
const int kBurstMs = 500;
const int kFastGapMs = 120;
const int kMinGapMs = 10;
const double kRadToDeg = 57.295780181884766;
} // namespace

int localStep(int gapMs, double min, double max, bool *newBurst)
{
	if (newBurst)
		*newBurst = gapMs > kBurstMs;
	if (gapMs >= kFastGapMs)
		return 1;
	int g = gapMs < kMinGapMs ? kMinGapMs : gapMs;
	/* The integer ratio first: a burst at 60 ms moves as at 100 ms. */
	int ratio = kFastGapMs / g;
	int step = (int)((max - min) * (double)ratio / 10.0);
	return step < 2 ? 2 : step;
}

int stepVolume(int current, int step, bool clockwise, double max)
{
	if (clockwise) {
		int top = (int)max;
		return current + step < top ? current + step : top;
	}
	int v = current - step;
	return v < 0 ? 0 : v;
}

double touchAngle(int cx, int cy, int x, int y)
{
	/* The angle at the centre A between B, one pixel straight up, and the
	 * point C, by the law of cosines. */
	double a = 1.0;
	double b = hypot((double)(x - cx), (double)(y - cy));
	double c = hypot((double)(x - cx), (double)(y - (cy - 1)));
	if (b == 0.0)
		return 0.0;
	double cosine = (a * a + b * b - c * c) / (2.0 * a * b);
	/* Rounding may step just outside acos's domain. */
	if (cosine > 1.0)
		cosine = 1.0;
	else if (cosine < -1.0)
		cosine = -1.0;
	double angle = acos(cosine) * kRadToDeg;
	if (cx > x)
		angle = 360.0 - angle;
	return angle;
}

int touchLevel(double angle, int maxVolume)
{
	return (int)((maxVolume + 0.5) * angle / 360.0);
}

int muteTarget(int current, int last, int *nextLast)
{
	int target;
	if (current > 0)
		target = 0;
	else if (current == 0)
		target = last > 0 ? last : 1;
	else
		target = last;
	/* A failed read (-1) is never remembered: restoring it would send -1. */
	if (nextLast)
		*nextLast = current >= 0 ? current : last;
	return target;
}

} // namespace TnvRules
