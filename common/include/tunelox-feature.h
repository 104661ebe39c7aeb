/* Feature switches of the product. The fixed ones answer the same in every
 * build, except tqc_common_is_only_standalone, which the build option
 * TN_ONLY_STANDALONE (default ON) sets; the companion build turns it off.
 * The platform switches read a system-information key at each call and
 * answer false (logged) when the query fails. Any thread. */
#ifndef TUNELOX_FEATURE_H
#define TUNELOX_FEATURE_H

#include <stdbool.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Custom system-information flag of a showcase (demonstration) device. */
#define TN_FEATURE_KEY_SHOWCASE "com.norvale/system/showcase_device"
/* Platform feature flag of a band-shaped screen. */
#define TN_FEATURE_KEY_FITNESS_BAND "http://tizen.org/feature/screen.shape.band"

TN_EXPORT bool tn_feature_showcase_enabled(void);
/* true: offline downloads are offered */
TN_EXPORT bool tn_feature_offline_enabled(void);
/* true: the service gives the engine its own socket layer */
TN_EXPORT bool tn_feature_enable_socket_hal(void);
TN_EXPORT bool tn_feature_is_fitness_band(void);
/* false */
TN_EXPORT bool tn_feature_is_effortless_login_available(void);
/* false: easy control is off */
TN_EXPORT bool tn_feature_enable_easy_control(void);
/* true */
TN_EXPORT bool tn_feature_enable_remote_volume_control(void);
/* true in the product (standalone-only build) */
TN_EXPORT bool tqc_common_is_only_standalone(void);

#ifdef __cplusplus
}
#endif

#endif
