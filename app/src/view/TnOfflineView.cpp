/* The notice shown instead of online content while the watch is offline. */
#include "TnOfflineView.h"

#include "TnAppData.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"

#include <Utils.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <stdlib.h>

TnOfflineView::TnOfflineView()
{
	TN_LOGI("TnOfflineView");
}

TnOfflineView::~TnOfflineView()
{
	TN_LOGI("~TnOfflineView");
}

Evas_Object *TnOfflineView::__createMainLayout(Evas_Object *parent)
{
	Evas_Object *layout = parent ? elm_layout_add(parent) : nullptr;
	if (!layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *path = Contents::Utils::appResourceManagerGetPath("edje/tunelox.edj");
	TN_LOGI("edj path = %s", path ? path : "(null)");
	if (!path || !elm_layout_file_set(layout, path, "TnOfflineLayout")) {
		TN_LOGE("* Critical * elm_layout_file_set failed = %s", path ? path : "(null)");
		free(path);
		evas_object_del(layout);
		return nullptr;
	}
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);
	elm_object_part_text_set(layout, "elm.text.1", Contents::Utils::getString("IDS_TN_OFFLINE_TITLE"));
	elm_object_part_text_set(layout, "elm.text.2",
				 Contents::Utils::getString(tn_client_get_celluar_state()
								    ? "IDS_TN_OFFLINE_CONTENT"
								    : "IDS_TN_OFFLINE_CONTENT_FOR_WIFI_MODEL"));
	return layout;
}

Evas_Object *TnOfflineView::onCreateView(Evas_Object *parent, void *)
{
	TN_LOGI("onCreateView");
	Evas_Object *layout = __createMainLayout(parent);
	/* A page that could not be made is not pushed: the mini player stays
	 * as it is. */
	if (layout)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
	return layout;
}

void TnOfflineView::onDestroy()
{
	/* Only a page that was made turned it off. */
	if (getEvasObj() && !TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
	View::onDestroy();
}
