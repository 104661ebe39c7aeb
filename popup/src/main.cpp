/* The pop-up program's entry: one application object runs the platform's
 * UI loop until the program ends. */
#include "TnPopupApp.h"

int main(int argc, char **argv)
{
	TnPopupApp app;
	return app.start(argc, argv);
}
