/*
 * Connects the widget framework's lifecycle callbacks to the shared box. Creation allocates a
 * record, stores it as the context's tag and in the instance list, and asks for a box in the
 * instance's window. Later callbacks find the record through the tag; resume and pause change its
 * flag, and the flags of the whole list decide what TnwBoxUpdate() is told. Destroy takes the
 * record out of the list before freeing it.
 */
#include "TnwInstance.h"
#include "TnwBox.h"
#include "TnwLog.h"

#include <Elementary.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

/* One per instance, kept as the context's tag. */
struct TnwInstance {
	Evas_Object *window;
	widget_context_h context;
	int width;
	int height;
	Evas_Object *box;
	bool paused;
};

/* The live instances: the box is shown while any of them is resumed. */
static std::vector<TnwInstance *> s_instances;

static TnwInstance *_tnw_instance_of(widget_context_h context)
{
	void *tag = nullptr;
	if (!context || widget_app_context_get_tag(context, &tag) != WIDGET_ERROR_NONE || !tag) {
		TNW_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return nullptr;
	}
	return static_cast<TnwInstance *>(tag);
}

/* The box follows the instances together: paused only when every
 * instance is, so hiding one leaves another's face live. */
static void _tnw_update_box()
{
	// With one instance paused and another resumed this is false, and the box stays shown. For an
	// empty list all_of gives true, which means paused.
	bool allPaused = std::all_of(s_instances.begin(), s_instances.end(), [](TnwInstance *i) { return i->paused; });
	TnwBoxUpdate(allPaused);
}

int widget_instance_create(widget_context_h context, bundle *, int w, int h, void *)
{
	if (!context)
		return -1;
	TnwInstance *inst = static_cast<TnwInstance *>(calloc(1, sizeof(TnwInstance)));
	if (!inst)
		return -1;
	// The zeroed record would read as resumed, so the flag is set before the instance joins the
	// list.
	inst->paused = true;
	widget_app_context_set_tag(context, inst);
	inst->context = context;
	int ret = widget_app_get_elm_win(context, &inst->window);
	if (ret != WIDGET_ERROR_NONE) {
		TNW_LOGE("* Critical * failed to get window. err = %d", ret);
		// The tag must not outlive the record, or a later callback would get a freed pointer from
		// it. The instance is not yet listed and no box was counted, so nothing else needs
		// undoing.
		widget_app_context_set_tag(context, nullptr);
		free(inst);
		return WIDGET_ERROR_FAULT;
	}
	evas_object_resize(inst->window, w, h);
	inst->width = w;
	inst->height = h;
	s_instances.push_back(inst);
	if (!inst->box) {
		inst->box = TnwBoxCreate(inst->window);
		TNW_LOGI("create done = %p", (void *)inst->box);
		// Without a box the instance still stays listed and creation returns 0; its destroy then
		// evens out the count TnwBoxCreate() raised.
		if (inst->box) {
			evas_object_size_hint_weight_set(inst->box, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
			elm_win_resize_object_add(inst->window, inst->box);
		}
	}
	evas_object_show(inst->window);
	return 0;
}

int widget_instance_resize(widget_context_h context, int w, int h, void *)
{
	if (!_tnw_instance_of(context))
		return -1;
	TNW_LOGI("resized [%d x %d]", w, h);
	return 0;
}

int widget_instance_update(widget_context_h context, bundle *, int force, void *)
{
	TnwInstance *inst = _tnw_instance_of(context);
	if (!inst)
		return -1;
	TNW_LOGI("update force(%d]", force);
	_tnw_update_box();
	return 0;
}

int widget_instance_resume(widget_context_h context, void *)
{
	TnwInstance *inst = _tnw_instance_of(context);
	if (!inst)
		return -1;
	inst->paused = false;
	_tnw_update_box();
	return 0;
}

int widget_instance_pause(widget_context_h context, void *)
{
	TnwInstance *inst = _tnw_instance_of(context);
	if (!inst)
		return -1;
	inst->paused = true;
	_tnw_update_box();
	return 0;
}

int widget_instance_destroy(widget_context_h context, widget_app_destroy_type_e, bundle *, void *)
{
	TnwInstance *inst = _tnw_instance_of(context);
	if (!inst)
		return -1;
	// Read now because the record is freed before the value is used.
	bool wasShown = !inst->paused;
	// Removed first, so that the update at the end looks only at the remaining instances and not
	// at freed memory.
	s_instances.erase(std::remove(s_instances.begin(), s_instances.end(), inst), s_instances.end());
	TnwBoxDestroy();
	inst->context = nullptr;
	if (inst->window)
		evas_object_del(inst->window);
	widget_app_context_set_tag(context, nullptr);
	free(inst);
	/* When the shown instance goes, the others decide whether the widget
	 * is still shown. */
	if (wasShown && !s_instances.empty())
		_tnw_update_box();
	return 0;
}

widget_class_h widget_app_create(void *)
{
	TNW_LOGI("create");
	widget_instance_lifecycle_callback_s ops = {};
	ops.create = widget_instance_create;
	ops.destroy = widget_instance_destroy;
	ops.pause = widget_instance_pause;
	ops.resume = widget_instance_resume;
	ops.resize = widget_instance_resize;
	ops.update = widget_instance_update;
	return widget_app_class_create(ops, nullptr);
}

void widget_app_terminate(void *)
{
	TNW_LOGI("wiget terminate");
}
