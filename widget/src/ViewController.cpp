/*
 * Binds a controller's life to its Evas object: create() hooks the object's deletion, and that
 * callback runs onDestroy and frees the controller, whether destroy() or a parent started it.
 */
#include "ViewController.h"
#include "TnwLog.h"

#define TNW_VIEW_INSTANCE_KEY "__@WViewInstance"

ViewController::ViewController() : m_view(nullptr) {}

ViewController::~ViewController() {}

Evas_Object *ViewController::onCreateView(Evas_Object *, void *)
{
	return nullptr;
}

bool ViewController::create(Evas_Object *parent, void *param)
{
	m_view = onCreateView(parent, param);
	// The controller is not freed here; the caller still owns it, and destroy() then takes its
	// branch without a view.
	if (!m_view) {
		TNW_LOGE("* Critical * No view object created!");
		return false;
	}
	evas_object_data_set(m_view, TNW_VIEW_INSTANCE_KEY, this);
	evas_object_event_callback_add(m_view, EVAS_CALLBACK_DEL, __onViewDel, this);
	onCreated();
	return true;
}

void ViewController::destroy()
{
	if (m_view) {
		// This runs __onViewDel, which deletes this, so touch no member afterwards.
		evas_object_del(m_view);
		return;
	}
	onDestroy();
	delete this;
}

ViewController *ViewController::getInstance(const Evas_Object *obj)
{
	return obj ? static_cast<ViewController *>(evas_object_data_get(obj, TNW_VIEW_INSTANCE_KEY)) : nullptr;
}

void ViewController::__onViewDel(void *data, Evas *, Evas_Object *obj, void *)
{
	ViewController *self = static_cast<ViewController *>(data);
	evas_object_data_del(obj, TNW_VIEW_INSTANCE_KEY);
	// Inside onDestroy, getEvasObj() therefore already returns null.
	self->m_view = nullptr;
	self->onDestroy();
	delete self;
}
