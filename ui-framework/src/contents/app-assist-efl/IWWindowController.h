/* What view controllers reach of the window they live in. */
#ifndef IWWINDOW_CONTROLLER_H
#define IWWINDOW_CONTROLLER_H

#include <Evas.h>

namespace app_assist {

class WViewController;

class IWWindowController {
public:
	virtual const char *getClassName() const = 0;
	virtual Evas_Object *getEvasObj() const = 0;
	virtual Evas_Object *getBaseLayoutEvasObj() const = 0;
	virtual Evas_Object *getConformantEvasObj() const = 0;
	virtual WViewController *getBaseViewController() const = 0;

protected:
	virtual ~IWWindowController() {}
};

} // namespace app_assist

#endif
