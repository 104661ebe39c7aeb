/* The base of every piece of user interface: one controller tied to one
 * Evas object, its view.
 *
 * create() runs onCreate, onCreateView (or the create-view delegate) and
 * onCreated; the view must sit inside a window built by a
 * WWindowController, which the controller finds through the view's
 * ancestors. The controller is then owned by its view: whoever deletes the
 * view object (destroy(), a parent widget, a naviframe pop) runs onDestroy
 * and deletes the controller, and every weak handle from getWeakPtr()
 * expires at that moment. A controller without a view ends through
 * destroy().
 *
 * A controller tracks one pop-up attached to it (attachPopup) and destroys
 * it when it ends. Main loop only; nothing here is thread-safe. */
#ifndef WVIEW_CONTROLLER_H
#define WVIEW_CONTROLLER_H

#include <Evas.h>

#include <functional>
#include <memory>

namespace app_assist {

class WWindowController;
class WViewController;
class WViewControllerImpl;

class WViewController {
public:
	WViewController();

	/* "WViewController"; derived framework classes return their own. */
	virtual const char *getClassName() const;
	/* Builds the view under parent. False when onCreate refuses or no view
	 * object comes back ("* Critical * No view object created!"); the
	 * controller may then be created again. A second call on a created
	 * controller returns true and builds nothing. Aborts when no window
	 * controller is above the view. */
	virtual bool create(Evas_Object *parent, void *param);
	/* Deletes the view object (the controller follows); without a view,
	 * runs onDestroy and deletes the controller. */
	virtual void destroy();

	Evas_Object *getEvasObj() const;
	/* Owned by the controller; null when none was set. */
	const char *getName() const;
	/* Null clears it. Given to the view object by create, not afterwards. */
	void setName(const char *name);
	void setOnCreateView(std::function<Evas_Object *(Evas_Object *parent, void *param)> createView);

	/* Lockable while the controller lives. */
	std::weak_ptr<WViewController> getWeakPtr();

	WWindowController *getWindowController() const;
	/* Null with a critical log when there is no window controller. */
	Evas_Object *getWindowEvasObj() const;
	Evas_Object *getWindowBaseLayoutEvasObj() const;

	/* The controller of a view object, or null. */
	static WViewController *getInstanceFromEvasObj(Evas_Object *obj);

	/* Creates the pop-up on the window's base layout and makes it the
	 * attached one; the pop-up attached before is destroyed right after
	 * the new one is created. A pop-up that fails to create is destroyed
	 * and the earlier one stays. */
	void attachPopup(WViewController *popup);
	/* The same, but the earlier pop-up stays until the new one has
	 * finished showing ("show,finished"). deferred false is the immediate
	 * form. */
	void attachPopup(WViewController *popup, bool deferred);
	/* Destroys the attached pop-up when it still lives, then forgets it. */
	void destroyPopup();

protected:
	/* First hook of create; false refuses. Default true. */
	virtual bool onCreate(void *param);
	/* Builds and returns the view object. Default null. */
	virtual Evas_Object *onCreateView(Evas_Object *parent, void *param);
	/* Last hook of create: the view is registered, named and watched. */
	virtual void onCreated();
	/* Just before the controller is deleted. */
	virtual void onDestroy();
	/* Deleting a controller whose view still exists deletes the view too
	 * (without onDestroy); the normal end is destroy(). */
	virtual ~WViewController();

private:
	WViewController(const WViewController &) = delete;
	WViewController &operator=(const WViewController &) = delete;

	friend class WViewControllerImpl;
	WViewControllerImpl *_pv;
};

} // namespace app_assist

#endif
