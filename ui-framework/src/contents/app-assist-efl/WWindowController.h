/* The program's one window: background, conformant and the base layout
 * ("layout/application/default") whose "elm.swallow.content" holds the base
 * view controller.
 *
 * The window owns its controller: deleting the window (a delete request,
 * destroy(), the toolkit's shutdown) runs onDestroy and deletes the
 * controller. The window carries the controller under "__@WWindowInstance"
 * and the base layout under "__@WBaselayoutTag", which is how view
 * controllers and pop-ups find them. Main loop only. */
#ifndef WWINDOW_CONTROLLER_H
#define WWINDOW_CONTROLLER_H

#include "IWWindowController.h"

#include <Elementary.h>

#include <functional>
#include <memory>

namespace app_assist {

class WViewController;
class WWindowControllerImpl;

class WWindowController : public IWWindowController {
public:
	/* name: window name and title, copied; null aborts. */
	WWindowController(const char *name, Elm_Win_Type winType);

	const char *getClassName() const override;
	Evas_Object *getEvasObj() const override;
	Evas_Object *getBaseLayoutEvasObj() const override;
	Evas_Object *getConformantEvasObj() const override;
	WViewController *getBaseViewController() const override;

	/* Builds and shows the window once; true when it exists. False when
	 * the window cannot be made ("* Critical * Fail to create win!"). */
	bool create();
	/* Deletes the window (the controller follows); without a window, runs
	 * onDestroy and deletes the controller. */
	void destroy();

	/* Creates vc in the base layout and shows it there. Only one base view
	 * controller (a second aborts); false when its create fails. */
	bool attachBaseViewController(WViewController *vc, void *param);
	bool attachBaseViewController(WViewController *vc);
	/* Forgets the base view controller without destroying it. */
	WViewController *detachBaseViewController();
	/* Destroys the base view controller, when there is one. */
	void destroyBaseViewController();

	void setOnCreateWin(std::function<Evas_Object *()> createWin);
	void setOnCreateBaseLayout(std::function<Evas_Object *(Evas_Object *win, Evas_Object **conformant)> createLayout);
	/* Called on the window's back key; set before create. */
	void setOnBack(std::function<void()> onBack);

	/* Lockable while the controller lives. */
	std::weak_ptr<WWindowController> getWeakPtr();

protected:
	~WWindowController() override;

	virtual Evas_Object *onCreateWin();
	virtual Evas_Object *onCreateBaseLayout(Evas_Object *win, Evas_Object **conformant);
	/* Default: the view goes into the base layout's "elm.swallow.content". */
	virtual void onAttachBaseViewController(WViewController *vc);
	virtual void onDetachBaseViewController(WViewController *vc);
	virtual void onDestroy();

private:
	WWindowController(const WWindowController &) = delete;
	WWindowController &operator=(const WWindowController &) = delete;

	friend class WWindowControllerImpl;
	WWindowControllerImpl *_pv;
};

} // namespace app_assist

#endif
