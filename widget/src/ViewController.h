/* The widget's own view-controller base: a controller owns one Evas
 * object, made by onCreateView, and dies with it. The object carries its
 * controller under "__@WViewInstance" (getInstance). Main loop only. */
#ifndef TNW_VIEW_CONTROLLER_H
#define TNW_VIEW_CONTROLLER_H

#include <Evas.h>

class ViewController {
public:
	ViewController();

	/* onCreateView, then onCreated; false (logged) without a view object.
	 * From then on deleting the object runs onDestroy and deletes the
	 * controller. */
	virtual bool create(Evas_Object *parent, void *param);
	/* Deletes the view object (and with it the controller); without one,
	 * onDestroy and delete. The controller must not be used afterwards. */
	virtual void destroy();
	virtual bool onCreate() { return true; }
	virtual Evas_Object *onCreateView(Evas_Object *parent, void *param);
	virtual void onCreated() {}
	virtual void onDestroy() {}
	virtual ~ViewController();

	Evas_Object *getEvasObj() const { return m_view; }
	/* The controller stored on obj, or null. */
	static ViewController *getInstance(const Evas_Object *obj);

private:
	static void __onViewDel(void *data, Evas *e, Evas_Object *obj, void *info);
	Evas_Object *m_view;
};

#endif
