/* The widget program's entry pieces: the application and instance
 * callbacks handed to the widget framework. Main loop only. */
#ifndef TNW_INSTANCE_H
#define TNW_INSTANCE_H

#include <widget_app.h>

/* The widget's class (instance callbacks below). */
widget_class_h widget_app_create(void *data);
void widget_app_terminate(void *data);

int widget_instance_create(widget_context_h context, bundle *content, int w, int h, void *data);
int widget_instance_destroy(widget_context_h context, widget_app_destroy_type_e reason, bundle *content,
			    void *data);
int widget_instance_pause(widget_context_h context, void *data);
int widget_instance_resume(widget_context_h context, void *data);
int widget_instance_resize(widget_context_h context, int w, int h, void *data);
int widget_instance_update(widget_context_h context, bundle *content, int force, void *data);

#endif
