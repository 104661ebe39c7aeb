/* The start-up screen and its spinner. */
#include "TnInitcontroler.h"

#include "TnLog.h"

#include <RotaryManager.h>
#include <Utils.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

const char *const kThemeFile = "edje/tunelox.edj";
/* Built groups Edje keeps per theme file while the spinner turns: every
 * frame and the screens' own groups. With fewer than the frames, each
 * frame would be read from the file and built again. */
const int kSpinGroupCache = TnInitcontroler::kFrameCount + 64;

} // namespace

TnInitcontroler::TnInitcontroler() {}

TnInitcontroler::~TnInitcontroler()
{
	m_timer.reset();
}

Evas_Object *TnInitcontroler::onCreateView(Evas_Object *parent, void *)
{
	createLayout(parent);
	evas_object_name_set(m_layout, "TnInitcontroler");
	return m_layout;
}

void TnInitcontroler::createLayout(Evas_Object *parent)
{
	if (!parent) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	m_layout = elm_layout_add(parent);
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	if (!path || !elm_layout_file_set(m_layout, path, "TnInitViewLayout"))
		TN_LOGE("elm_layout_file_set failed");
	free(path);
	evas_object_size_hint_weight_set(m_layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(m_layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(m_layout);
}

void TnInitcontroler::onCreated()
{
	TN_LOGW("Tunelox Logo Start");
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, m_layout, 4);
	__loadAnimation();
}

void TnInitcontroler::onDestroy()
{
	TN_LOGW("Tunelox Logo End");
	app_assist::WUiTimer::destroy(m_timer);
	if (m_savedGroupCache >= 0)
		edje_collection_cache_set(m_savedGroupCache);
	m_savedGroupCache = -1;
	m_layout = nullptr;
	m_image = nullptr;
}

void TnInitcontroler::__loadAnimation()
{
	TN_LOGI("tunelox server is getting data");
	if (!m_layout)
		return;
	app_assist::WUiTimer::destroy(m_timer);
	/* One image and one theme path for the whole animation: a tick only
	 * names the next frame. The frames are groups of the theme file, drawn
	 * by edje at the size asked for. */
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	m_themePath = path ? path : "";
	free(path);
	if (m_savedGroupCache < 0 && edje_collection_cache_get() < kSpinGroupCache) {
		m_savedGroupCache = edje_collection_cache_get();
		edje_collection_cache_set(kSpinGroupCache);
	}
	int side = (int)(elm_config_scale_get() * 40.0 / elm_app_base_scale_get() + 0.5);
	m_image = elm_image_add(m_layout);
	evas_object_size_hint_min_set(m_image, side, side);
	evas_object_size_hint_max_set(m_image, side, side);
	__showFrame();
	evas_object_show(m_image);
	elm_object_part_content_set(m_layout, "swallow,center,image", m_image);
	m_timer = app_assist::WUiTimer::addTimer(
		0.016,
		[this](void *) {
			__showFrame();
			return ECORE_CALLBACK_RENEW;
		},
		nullptr, m_layout);
}

void TnInitcontroler::__showFrame()
{
	char name[64];
	snprintf(name, sizeof(name), "init/loading_loop/spinner_loop_60fps_%05d.png", m_frame);
	m_frame = nextFrame(m_frame);
	elm_image_file_set(m_image, m_themePath.c_str(), name);
}
