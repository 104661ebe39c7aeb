/* The main program's entry: one application object runs the platform's
 * UI loop until the program ends. */
#include "TuneloxApp.h"

int main(int argc, char **argv)
{
	TuneloxApp app;
	return app.start(argc, argv);
}
