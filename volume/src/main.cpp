/* The volume program's entry: one application object runs the platform's
 * UI loop until the program ends. */
#include "TnVolumeApp.h"

int main(int argc, char **argv)
{
	TnVolumeApp app;
	return app.start(argc, argv);
}
