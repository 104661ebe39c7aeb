/* w-tunelox.widget: the home-screen widget program. */
#include "TnwInstance.h"
#include "TnwLog.h"

#include <stdlib.h>

int main(int argc, char *argv[])
{
	TNW_LOGI("widget main");
	// The 1 overwrites an inherited value; this must precede widget_app_main, which blocks in the
	// main loop until the program ends.
	setenv("ELM_PROD_THEME", "ember", 1);
	widget_app_lifecycle_callback_s ops = {};
	ops.create = widget_app_create;
	ops.terminate = widget_app_terminate;
	int ret = widget_app_main(argc, argv, &ops, nullptr);
	if (ret != WIDGET_ERROR_NONE) {
		TNW_LOGE("* Critical * widget_app_main() .. [0x%x]", ret);
		// The error code becomes the exit status.
		return ret;
	}
	return 0;
}
