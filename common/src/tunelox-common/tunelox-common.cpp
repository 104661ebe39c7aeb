/* The phone-link status flag: one byte per process, kept by the service's
 * phone link. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-common-utils.h"

#include "tunelox-common/tqc-log.h"

static unsigned char tqc_common_available_status;

void tqc_common_set_available_status(unsigned char status)
{
	TQC_LOGI("available status %d -> %d", tqc_common_available_status, status);
	tqc_common_available_status = status;
}

unsigned char tqc_common_get_available_status(void)
{
	return tqc_common_available_status;
}
