/* Contents::Utils: static utilities of the UI programs. */
#include "Utils.h"

#include "ItemInfo.h"
#include "PreferenceHandler.h"
#include "ui_extension_public.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <RotaryManager.h>
#include <ViewMgr.h>
#include <WApp.h>
#include <WWindowController.h>

#include <app_common.h>
#include <app_manager.h>
#include <notification.h>
#include <storage.h>
#include <system_info.h>
#include <system_settings.h>
#include <tqc-sound.h>

#include <glib.h>
#include <libintl.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Stateless helpers for text, files, storage paths, preferences, launches and widgets sit here
// beside the start-up steps of a program. Most of the state they keep is two file-level variables:
// the main window, which setupMainWindow stores for the later window helpers, and the list of
// watched progress bars, which a render callback walks after a canvas frame. Text results are
// mostly malloc-family copies that the caller releases with free(), which is why GLib strings are
// duplicated before they are returned. Start-up order matters: themes, text domain and window come
// before the view manager and the focus callbacks.
#define TNUI_LOG_FILE "Utils"
#include "TnUiLog.h"

namespace Contents {

namespace {

// Borrowed pointer, null until setMainWindow runs. Readers such as isLandscape and
// removeFocusEvents test it for null first.
Evas_Object *mainWindow = nullptr;

const char kLastLocaleKey[] = "lastLocale";
const char kPersonalNoAskAgainKey[] = "db/private/com.norvale.media-deck-lite/personal_no_ask_again";

/* The device daemon's display service, as the platform publishes it. */
const char kDevicedBusName[] = "org.tizen.system.deviced";
const char kDevicedDisplayPath[] = "/Org/Tizen/System/DeviceD/Display";
const char kDevicedDisplayIface[] = "org.tizen.system.deviced.display";
// Upper bound of a blocking call: dbusInvokeMethod holds its calling thread until a reply arrives
// or these 120 seconds have passed.
const int kDbusReplyTimeoutMs = 120000;

// Both the allocation size used by the size-text callers and the bound formatSize passes to
// snprintf, so the two must change together.
const size_t kSizeTextLen = 65;
// getTimeText clears this many bytes of the caller's buffer, so a buffer handed to it must be at
// least this large, however short the text is.
const size_t kTimeTextLen = 4096;
const size_t kPathLen = 4097;

// One storage root: the leading path text that identifies it, the STORAGE_ code returned for it,
// and the message id of the label that replaces the prefix on screen.
struct StorageKind {
	const char *prefix;
	int type;
	const char *label;
};
/* Tested in this order; the first matching prefix wins. */
const StorageKind kStorageKinds[] = {
	{"/opt/usr/apps/com.norvale.cloud-content-sync/shared/data/.cloud/dropbox/cache/root",
	 Utils::STORAGE_CLOUD_CACHE, "IDS_CLOUD_BODY_DROPBOX_ABB"},
	{"/opt/usr/media", Utils::STORAGE_DEVICE, "IDS_MUSIC_SBODY_DEVICE_STORAGE"},
	{"/opt/storage/sdcard", Utils::STORAGE_SD_CARD, "IDS_MUSIC_SBODY_SD_CARD"},
	{"/opt/storage/usb", Utils::STORAGE_USB, "IDS_VPL_TAB_EXTERNAL_STORAGE"},
	{"/opt/storage/PrivateStorage", Utils::STORAGE_PRIVATE, "IDS_GALLERY_OPT_PRIVATE_M_CONTENT"},
};

// Compares leading characters only and does not ask for a slash after the prefix, so
// "/opt/storage/usb1/a.mp3" counts as USB storage. Null means a null path or a path under none of
// the roots, and callers must handle it. The entry returned is static and is not freed.
const StorageKind *storageKind(const char *path)
{
	if (!path)
		return nullptr;
	for (const StorageKind &k : kStorageKinds)
		if (!strncmp(path, k.prefix, strlen(k.prefix)))
			return &k;
	return nullptr;
}

// Initial consonants in the order in which Unicode arranges the precomposed syllables;
// getUtf8InitialValue computes an index from 0 to 18 into it, so the order must not change.
const unsigned int kHangulInitials[20] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
					  0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
					  0x314A, 0x314B, 0x314C, 0x314D, 0x314E, 0};

// Tried in this order by getSubtitlePath, lower case first. The lookup depends on the file
// system's own case rules, so a mixed-case suffix such as ".Srt" is not among the candidates.
const char *const kSubtitleSuffixes[] = {".srt", ".sub", ".smi", ".SRT", ".SUB", ".SMI"};
const char *const kVideoExtensions[] = {"AVI", "ASF", "MP4", "MPEG", "MKV", "SDP", "WMV", "3GP", "3GPP", "3G2"};

/* "%0.1lf <unit>": 0.0 B below one kilobyte, then the largest unit that
 * keeps the value under 1024. */
void formatSize(uint64_t size, char *out)
{
	static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
	double value = 0.0;
	int unit = 0;
	// For 1536 bytes the first division gives 1.5 and the loop does not run: "1.5 KB". For 1048576
	// it gives 1024.0, so the loop divides once more: "1.0 MB". The unit limit keeps the index
	// inside the table.
	if (size >= 1024) {
		value = static_cast<double>(size) / 1024.0;
		unit = 1;
		while (value >= 1024.0 && unit < 6) {
			value /= 1024.0;
			unit++;
		}
	}
	snprintf(out, kSizeTextLen, "%0.1lf %s", value, units[unit]);
}

// Copies len bytes and adds the terminator, so start need not end there. The caller frees the
// result; a length of 0 gives an empty string, not null.
char *dupRange(const char *start, size_t len)
{
	char *s = static_cast<char *>(malloc(len + 1));
	if (!s)
		return nullptr;
	memcpy(s, start, len);
	s[len] = '\0';
	return s;
}

void btPopupReplyCb(app_control_h, app_control_h, app_control_result_e result, void *)
{
	TNUI_LOGI("result[%d]", result);
}

// Shared by both Bluetooth pop-up calls, which differ just in the reply callback and its data. A
// failure is logged and not reported to the caller.
void launchBluetooth(app_control_reply_cb reply, void *userData)
{
	app_control_h ac = nullptr;
	int ret = app_control_create(&ac);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TNUI_LOGE("app_control_create() .. [0x%x]", ret);
		return;
	}
	app_control_set_app_id(ac, "com.norvale.bluetooth");
	app_control_add_extra_data(ac, "launch-type", "sound");
	ret = app_control_send_launch_request(ac, reply, userData);
	if (ret != APP_CONTROL_ERROR_NONE)
		TNUI_LOGE("app_control_send_launch_request() .. [0x%x]", ret);
	// The handle is released whether or not the send succeeded; the launch request does not need
	// it after the call returns.
	app_control_destroy(ac);
}

// Makes an object take the space its container offers in both directions: weight claims the spare
// room, and fill alignment stretches the object over it.
void fillExpand(Evas_Object *obj)
{
	evas_object_size_hint_align_set(obj, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_size_hint_weight_set(obj, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
}

/* Pixel supply of createTransparentImage: pure black pixels lose their
 * alpha. ARGB8888 in memory is B, G, R, A on this byte order. */
void onPixelCb(void *, Evas_Object *image)
{
	int w = 0, h = 0;
	evas_object_image_size_get(image, &w, &h);
	int stride = evas_object_image_stride_get(image);
	// EINA_TRUE asks for writable pixels. Data obtained this way has to be given back with
	// evas_object_image_data_set, which is why that call below also runs when the stride check
	// skipped the loop.
	unsigned char *pixels = static_cast<unsigned char *>(evas_object_image_data_get(image, EINA_TRUE));
	if (!pixels)
		return;
	// The loop treats the pixels as one run of 4-byte entries, which holds only when rows have no
	// padding. With padding, i * 4 would drift away from the real row starts, so the image is left
	// as loaded.
	if (stride != w * 4) {
		TNUI_LOGW("__on_pixel_cb stride[%d], width[%d], height[%d]", stride, w, h);
	} else {
		for (int i = 0; i < w * h; i++) {
			unsigned char *p = pixels + i * 4;
			if (!p[0] && !p[1] && !p[2])
				p[3] = 0;
		}
	}
	evas_object_image_data_set(image, pixels);
	evas_object_image_data_update_add(image, 0, 0, w, h);
	evas_object_image_alpha_set(image, EINA_TRUE);
}

// A new size needs its pixels supplied again; marking them dirty makes Evas call onPixelCb for the
// next draw.
void onTransparentImageResize(void *, Evas *, Evas_Object *image, void *)
{
	evas_object_image_pixels_dirty_set(image, EINA_TRUE);
}

} // namespace

// ---- texts and translation

const char *Utils::getString(const char *msgId)
{
	// The result belongs to gettext and must not be freed. When no translation is found, gettext
	// returns msgId itself, so the id shows up as text.
	if (!msgId) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// Ids containing either marker are looked up in the platform's shared catalogue, the rest in
	// the program's own domain, which bindTextDomain points at the packaged files.
	if (strstr(msgId, "IDS_COM") || strstr(msgId, "IDS_IDLE"))
		return dgettext("sys_string", msgId);
	return dgettext("w-tunelox", msgId);
}

void Utils::getStorageSizeText(uint32_t size, char **out)
{
	if (!out) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	*out = static_cast<char *>(calloc(1, kSizeTextLen));
	if (*out)
		formatSize(size, *out);
}

// The caller frees the text; null means that the allocation failed.
char *Utils::getSizeText(uint64_t size)
{
	char *text = static_cast<char *>(calloc(1, kSizeTextLen));
	if (text)
		formatSize(size, text);
	return text;
}

// Returns -1 only for a null out. A failed query also returns 0 and leaves *out as it was, so the
// caller should preset *out to null and test it afterwards.
int Utils::getAvailableStorage(char **out)
{
	if (!out)
		return -1;
	struct statvfs s;
	int ret = storage_get_internal_memory_size(&s);
	if (ret != 0) {
		TNUI_LOGW("storage_get_internal_memory_size() fail : %d", ret);
		return 0;
	}
	/* 64-bit products: a 32-bit one wraps above 4 GiB. */
	uint64_t total = static_cast<uint64_t>(s.f_frsize) * s.f_blocks;
	uint64_t avail = static_cast<uint64_t>(s.f_bsize) * s.f_bavail;
	TNUI_LOGD("total : %lf, avail : %lf", static_cast<double>(total), static_cast<double>(avail));
	*out = getSizeText(avail);
	return 0;
}

// Returns the length of the text written, or ms unchanged for a null buffer. The two flags matter
// only below one hour: just shortForm without hourPrefix drops the hour field, while the other
// combinations print it as 00.
int Utils::getTimeText(int ms, char *buffer, bool shortForm, bool hourPrefix)
{
	if (!buffer)
		return ms;
	// For 3725000 ms: 3725 s leaves 5 s, 62 min leaves 2 min, and the hour is 1, which prints
	// "01:02:05". Hours are not wrapped at 24.
	int sec = (ms / 1000) % 60;
	int min = (ms / 60000) % 60;
	int hour = ms / 3600000;
	memset(buffer, 0, kTimeTextLen);
	if (hour > 0)
		snprintf(buffer, kTimeTextLen, "%02d:%02d:%02d", hour, min, sec);
	else if (shortForm && !hourPrefix)
		snprintf(buffer, kTimeTextLen, "%02d:%02d", min, sec);
	else if (shortForm)
		snprintf(buffer, kTimeTextLen, "00:%02d:%02d", min, sec);
	else
		snprintf(buffer, kTimeTextLen, "%02d:%02d:%02d", 0, min, sec);
	return static_cast<int>(strlen(buffer));
}

// A duration of 0 or less means unknown and prints as dashes; a negative position means that no
// position is wanted. With duration 185000 and position 61000 the result is "00:01:01/00:03:05";
// with position -1 it is "00:03:05". The caller frees the text.
char *Utils::getPlayTimeText(int duration, int position)
{
	char dur[kTimeTextLen];
	char pos[kTimeTextLen];
	gchar *text;
	if (duration > 0) {
		getTimeText(duration, dur, false, false);
		if (position < 0)
			return strdup(dur);
		getTimeText(position, pos, true, true);
		text = g_strdup_printf("%s/%s", pos, dur);
	} else {
		if (position < 0)
			return strdup("--:--:--");
		getTimeText(position, pos, true, true);
		text = g_strdup_printf("%s/--:--:--", pos);
	}
	// Text from g_strdup_printf belongs to GLib's allocator, so it is copied with strdup to let
	// callers use plain free() whichever branch made it.
	char *result = strdup(text);
	g_free(text);
	return result;
}

// The return value and *out are the same allocation, so it must be freed once. The time is shown
// in the local zone, and buf starts empty so that a failed conversion yields an empty string.
char *Utils::convertTimeToDate(time_t seconds, char **out)
{
	char buf[kTimeTextLen] = "";
	struct tm local;
	if (localtime_r(&seconds, &local))
		strftime(buf, sizeof(buf), "%d %b. %Y, %H:%M", &local);
	char *text = strdup(buf);
	if (out)
		*out = text;
	return text;
}

// Finds the character under which a text is filed in an index. Leading spaces and other characters
// without a visible form are skipped; invalid UTF-8, a null text or a text with nothing visible
// gives 0.
unsigned int Utils::getUtf8InitialValue(const char *text)
{
	if (!text) {
		TNUI_LOGE("invalid name");
		return 0;
	}
	for (const char *p = text; *p; p = g_utf8_next_char(p)) {
		// Validation comes before the step to the next character, since g_utf8_next_char trusts
		// the lead byte and could run past the terminator on a broken sequence.
		gunichar c = g_utf8_get_char_validated(p, -1);
		if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
			TNUI_LOGI("failed to convert a sequence of bytes encoded as UTF-8 to a Unicode character.");
			return 0;
		}
		if (!g_unichar_isgraph(c))
			continue;
		if (c < 0xAC00 || c > 0xD7A3)
			return c;
		// Each initial consonant covers 588 consecutive syllables (21 vowels times 28 endings).
		// U+D55C lies 10588 after U+AC00, and 10588 / 588 is 18, giving 0x314E.
		return kHangulInitials[(c - 0xAC00) / 588];
	}
	return 0;
}

// Returns a new string for the caller to free. An empty replacement is refused like a null one, so
// this cannot be used to delete text; an empty search text would match without advancing.
char *Utils::replaceStr(const char *text, const char *from, const char *to)
{
	if (!text || !from || !to || !*from || !*to) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	std::string out;
	size_t fromLen = strlen(from);
	for (const char *p = text;;) {
		const char *hit = strstr(p, from);
		if (!hit) {
			out += p;
			break;
		}
		out.append(p, static_cast<size_t>(hit - p));
		out += to;
		// The search resumes behind the match in the source, so inserted text is not searched
		// again: replacing "aa" by "b" in "aaa" gives "ba", and a replacement that contains the
		// search text still ends.
		p = hit + fromLen;
	}
	return strdup(out.c_str());
}

// True means that there is nothing to show. The text is trimmed in place, so it must be writable
// and the caller sees it without its outer white space afterwards.
bool Utils::checkWhiteSpace(char *text)
{
	if (!text)
		return true;
	// g_strstrip removes ASCII white space only, so a text that is just one no-break space (two
	// bytes in UTF-8) needs its own test.
	if (!strcmp(text, "\xC2\xA0")) {
		TNUI_LOGD("== No Break Space ==");
		return true;
	}
	g_strstrip(text);
	if (!*text) {
		TNUI_LOGD("== NULL String ==");
		return true;
	}
	return false;
}

// Only the space character counts as blank here: a tab or line break makes the result true, unlike
// in checkWhiteSpace, and the text is not changed.
bool Utils::hasNonSpaceChar(const char *text)
{
	if (!text)
		return false;
	for (const char *p = text; *p; p++)
		if (*p != ' ')
			return true;
	return false;
}

const char *Utils::findStringIgnoreCase(const char *text, const char *sought)
{
	// An empty search text is treated as not found, whereas strcasestr would report a match at the
	// start. The result points into text and lives as long as it does.
	if (!text || !sought || !*sought)
		return nullptr;
	return strcasestr(text, sought);
}

// %q doubles single quotes but does not add surrounding ones: O'Neil is appended as O''Neil, and
// the caller's SQL must supply the enclosing quotes. A null text adds nothing, where %q would have
// written "(NULL)".
void Utils::appendSqlQuoted(std::string &out, const char *text)
{
	if (!text)
		return;
	/* Freed by SQLite even when the append throws. */
	std::unique_ptr<char, void (*)(void *)> quoted(sqlite3_mprintf("%q", text), sqlite3_free);
	if (!quoted) {
		TNUI_LOGE("sqlite3_mprintf() Failed");
		return;
	}
	out.append(quoted.get());
}

// ---- resources and widgets

char *Utils::appResourceManagerGetPath(const char *relativePath)
{
	if (!relativePath) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *res = app_get_resource_path();
	if (!res)
		return nullptr;
	gchar *joined = g_strdup_printf("%s%s", res, relativePath);
	free(res);
	char *path = strdup(joined);
	g_free(joined);
	return path;
}

// The file is relative to the resource directory. On failure the half-made layout is deleted and
// null is returned, so the caller has nothing to clean up. The object is named after its group,
// which lets it be found by that name.
Evas_Object *Utils::loadEdj(Evas_Object *parent, const char *file, const char *group)
{
	if (!parent || !file || !group) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *path = appResourceManagerGetPath(file);
	Evas_Object *layout = elm_layout_add(parent);
	if (!path || !layout || !elm_layout_file_set(layout, path, group)) {
		TNUI_LOGE("failed to load %s (%s)", group, path ? path : file);
		evas_object_del(layout);
		free(path);
		return nullptr;
	}
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_name_set(layout, group);
	evas_object_show(layout);
	return layout;
}

// Takes a file relative to the resource directory, whereas createImage uses its file argument as
// given. The image is not shown here; that is left to the caller.
Evas_Object *Utils::createIcon(Evas_Object *parent, const char *file, const char *group)
{
	if (!parent || !file) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *path = appResourceManagerGetPath(file);
	Evas_Object *image = elm_image_add(parent);
	if (!path || !image || !elm_image_file_set(image, path, group)) {
		TNUI_LOGE("failed to set image %s", path ? path : file);
		evas_object_del(image);
		free(path);
		return nullptr;
	}
	free(path);
	return image;
}

Evas_Object *Utils::createImage(Evas_Object *parent, const char *file, int width, int, const char *key)
{
	if (!parent || !file)
		return nullptr;
	Evas_Object *image = elm_image_add(parent);
	if (!image)
		return nullptr;
	/* A theme file with no group names no image: the image stays empty
	 * (as a failed load leaves it) without Elementary's error and
	 * backtrace for each such icon. */
	if (key || !eina_str_has_extension(file, ".edj"))
		elm_image_file_set(image, file, key);
	elm_image_fill_outside_set(image, EINA_TRUE);
	elm_image_preload_disabled_set(image, EINA_FALSE);
	// The kind of inner object is settled by the file loaded above, so the type test below must
	// come after elm_image_file_set.
	fillExpand(image);
	/* A theme group is drawn by edje, which has no load size to scale. */
	const char *type = evas_object_type_get(elm_image_object_get(image));
	if (!type || strcmp(type, "edje") != 0)
		elm_image_prescale_set(image, width);
	return image;
}

// Uses a plain Evas image, because the pixel callback needs direct access to its pixel data.
// Marking the pixels dirty at the end requests the first run of onPixelCb, and the resize callback
// requests later ones.
Evas_Object *Utils::createTransparentImage(Evas_Object *parent, const char *file, int width, int height)
{
	if (!parent || !file)
		return nullptr;
	Evas_Object *image = evas_object_image_filled_add(evas_object_evas_get(parent));
	if (!image)
		return nullptr;
	evas_object_resize(image, width, height);
	evas_object_image_alpha_set(image, EINA_TRUE);
	// onPixelCb addresses four bytes for each pixel with alpha in the fourth, so this colour
	// format has to be in force.
	evas_object_image_colorspace_set(image, EVAS_COLORSPACE_ARGB8888);
	evas_object_image_file_set(image, file, nullptr);
	evas_object_image_pixels_get_callback_set(image, onPixelCb, nullptr);
	evas_object_event_callback_add(image, EVAS_CALLBACK_RESIZE, onTransparentImageResize, nullptr);
	evas_object_image_pixels_dirty_set(image, EINA_TRUE);
	return image;
}

Evas_Object *Utils::createThumbIcon(Evas_Object *parent, const char *path, int width, int height)
{
	if (!parent || !path)
		return nullptr;
	Evas_Object *image = elm_image_add(parent);
	if (!image)
		return nullptr;
	if (width == height) {
		elm_image_prescale_set(image, width);
		elm_image_fill_outside_set(image, EINA_TRUE);
		elm_image_aspect_fixed_set(image, EINA_FALSE);
	}
	createThumbIconResultCB(image, 0);
	fillExpand(image);
	return image;
}

// A non-zero error replaces the picture with the default thumbnail group from the packaged theme
// file; zero changes nothing on the image.
void Utils::createThumbIconResultCB(Evas_Object *image, int error)
{
	if (error != 0) {
		TNUI_LOGE("fail to load image [%d]", error);
		char *path = appResourceManagerGetPath("edje/media-deck.edj");
		if (path)
			elm_image_file_set(image, path, "list_default_thumbnail");
		free(path);
		return;
	}
	TNUI_LOGD("load image successfully\t[%d]", error);
}

// Null is also the normal answer for an item outside private storage, so callers must not treat it
// as an error. The file is used as given, not resolved against the resource directory.
Evas_Object *Utils::createPrivateIcon(Evas_Object *parent, ItemInfo *item, const char *file, const char *group)
{
	char *url = nullptr;
	// getUrl is reached only after item has been tested. The url it hands over is owned here and
	// is freed on both the failing and the normal path.
	if (!parent || !item || !file || !item->getUrl(&url) || !url) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		free(url);
		return nullptr;
	}
	int type = getStorageType(url);
	free(url);
	if (type != STORAGE_PRIVATE)
		return nullptr;
	Evas_Object *image = elm_image_add(parent);
	if (!image)
		return nullptr;
	elm_image_file_set(image, file, group);
	fillExpand(image);
	evas_object_size_hint_min_set(image, 32, 32);
	uxt_theme_object_set_color(image, "AO019");
	evas_object_show(image);
	return image;
}

/* The class of every object that holds others; the toolkit's widgets have
 * no legacy smart class to ask. Its own header declares it weak, which
 * leaves the reference unbound. */
extern "C" const Efl_Class *efl_canvas_group_class_get(void);

namespace {

/* Bars that pulse while they are drawn (pulseWhileShown); the frames of
 * each canvas that holds one are watched. */
std::vector<Evas_Object *> shownPulses;

// Decides when the one render callback of a canvas is added or removed, so that several bars on a
// canvas share it.
bool canvasHoldsShownPulse(Evas *e)
{
	for (Evas_Object *bar : shownPulses)
		if (evas_object_evas_get(bar) == e)
			return true;
	return false;
}

/* Shrinks area to what obj's clippers let through; false when one of them,
 * or obj, is hidden or lets less than alpha through (0: anything). */
bool clipArea(Evas_Object *obj, Eina_Rectangle *area, int alpha)
{
	for (Evas_Object *o = obj; o; o = evas_object_clip_get(o)) {
		int a = 0;
		evas_object_color_get(o, nullptr, nullptr, nullptr, &a);
		if (!evas_object_visible_get(o) || a == 0 || a < alpha)
			return false;
		// The object's own rectangle is already the starting area, or it belongs to a smart
		// parent, whose bounds do not clip its members. Only the clippers further along the chain
		// shrink the area.
		if (o == obj)
			continue;
		Eina_Rectangle clip;
		evas_object_geometry_get(o, &clip.x, &clip.y, &clip.w, &clip.h);
		if (!eina_rectangle_intersection(area, &clip))
			return false;
	}
	return true;
}

/* The part of the canvas obj draws on: its area within the viewport, left
 * by its clippers and those of the smart objects that hold it. False when
 * nothing is left. */
bool drawnArea(Evas_Object *obj, Eina_Rectangle *area, int alpha)
{
	Eina_Rectangle view;
	evas_output_viewport_get(evas_object_evas_get(obj), &view.x, &view.y, &view.w, &view.h);
	evas_object_geometry_get(obj, &area->x, &area->y, &area->w, &area->h);
	if (!eina_rectangle_intersection(area, &view))
		return false;
	// Members are also subject to the clippers of their smart parents, so the clip chain is walked
	// again at each level up to the top.
	for (Evas_Object *o = obj; o; o = evas_object_smart_parent_get(o))
		if (!clipArea(o, area, alpha))
			return false;
	return true;
}

/* Whether an opaque rectangle, o or one that o holds, hides all of area. */
bool hidesArea(Evas_Object *o, const Eina_Rectangle &area)
{
	// An object that clips others acts as a mask instead of being painted, and a mapped object may
	// be drawn away from its geometry, so neither can be counted as cover.
	if (!evas_object_visible_get(o) || evas_object_clipees_has(o) || evas_object_map_enable_get(o))
		return false;
	if (efl_isa(o, efl_canvas_group_class_get())) {
		// The member list is a fresh one that the caller must free; the loop stops at the first
		// member that hides the area.
		Eina_List *members = evas_object_smart_members_get(o);
		bool hides = false;
		for (Eina_List *l = members; l && !hides; l = eina_list_next(l))
			hides = hidesArea(static_cast<Evas_Object *>(eina_list_data_get(l)), area);
		eina_list_free(members);
		return hides;
	}
	const char *type = evas_object_type_get(o);
	if (!type || strcmp(type, "rectangle") != 0)
		return false;
	/* Its own extent first: most rectangles cover nothing. */
	Eina_Rectangle cover;
	evas_object_geometry_get(o, &cover.x, &cover.y, &cover.w, &cover.h);
	auto holds = [&area](const Eina_Rectangle &r) {
		return r.x <= area.x && r.y <= area.y && r.x + r.w >= area.x + area.w && r.y + r.h >= area.y + area.h;
	};
	// The cheap geometry test runs first, then the clippers shrink the rectangle and it is tested
	// again; 255 demands full opacity. For an area at 100,100 of 50x50, a 360x360 rectangle at 0,0
	// passes the first test, but a clipper ending at x = 120 makes the second fail, since 150 is
	// needed.
	return holds(cover) && drawnArea(o, &cover, 255) && holds(cover);
}

/* Whether an opaque rectangle stacked above obj hides all of area (the
 * now-playing panel's page over the screens, say). */
bool coveredArea(Evas_Object *obj, const Eina_Rectangle &area)
{
	// Stacking is relative to siblings within one smart parent, so objects above are searched at
	// each level: first above the bar itself, then above each holder of it.
	for (Evas_Object *o = obj; o; o = evas_object_smart_parent_get(o))
		for (Evas_Object *above = evas_object_above_get(o); above; above = evas_object_above_get(above))
			if (hidesArea(above, area))
				return true;
	return false;
}

/* After each frame of a canvas: its bars pulse where a person sees them
 * and rest where nobody does. */
void checkShownPulses(void *, Evas *e, void *)
{
	// Works on a copy, because starting or stopping a pulse can run callbacks that alter
	// shownPulses. Each pointer is looked up in the live list before use, so a bar deleted
	// meanwhile is not touched.
	std::vector<Evas_Object *> bars = shownPulses;
	for (Evas_Object *bar : bars) {
		/* One may go while another is told. */
		if (std::find(shownPulses.begin(), shownPulses.end(), bar) == shownPulses.end() ||
		    evas_object_evas_get(bar) != e)
			continue;
		Eina_Rectangle area;
		bool shown = drawnArea(bar, &area, 0) && !coveredArea(bar, area);
		// Acting only on a change matters here: the callback runs after a frame, and setting the
		// pulse again each time would disturb the animation and could request further frames.
		if (shown == (bool)elm_progressbar_is_pulsing_get(bar))
			continue;
		TNUI_LOGD("spinner %p %s at %d,%d %dx%d", (void *)bar, shown ? "shown, pulses" : "unseen, rests", area.x,
			  area.y, area.w, area.h);
		elm_progressbar_pulse(bar, shown ? EINA_TRUE : EINA_FALSE);
	}
}

// Declared ahead because the two functions refer to each other: forgetShownPulse unregisters this
// callback, and the callback calls forgetShownPulse.
void shownPulseDeleted(void *, Evas *, Evas_Object *bar, void *);

// Does nothing for a bar that is not watched, so it can be reached both from stopPulse and from
// the deletion callback. It does not change the bar's pulse state.
void forgetShownPulse(Evas_Object *bar)
{
	auto it = std::find(shownPulses.begin(), shownPulses.end(), bar);
	if (it == shownPulses.end())
		return;
	shownPulses.erase(it);
	evas_object_event_callback_del(bar, EVAS_CALLBACK_DEL, shownPulseDeleted);
	Evas *e = evas_object_evas_get(bar);
	// Must follow the erase above: otherwise the list would still hold this bar, the canvas would
	// seem to be in use, and the render callback would stay registered.
	if (!canvasHoldsShownPulse(e))
		evas_event_callback_del(e, EVAS_CALLBACK_RENDER_POST, checkShownPulses);
}

void shownPulseDeleted(void *, Evas *, Evas_Object *bar, void *)
{
	forgetShownPulse(bar);
}

} // namespace

// The bar is shown and pulsing on return, but it is not watched; pass it to pulseWhileShown to let
// it rest while unseen, or to stopPulse to end the animation.
Evas_Object *Utils::createProgressbar(Evas_Object *parent, const char *style, double value)
{
	Evas_Object *bar = parent ? elm_progressbar_add(parent) : nullptr;
	if (!bar) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (style)
		elm_object_style_set(bar, style);
	// Defines an opaque green with transparent outline and shadow colours. The colour class
	// applies to the whole process and must exist before the next call maps the bar's theme colour
	// to it.
	edje_color_class_set("P_GREEN", 30, 215, 96, 255, 0, 0, 0, 0, 0, 0, 0, 0);
	uxt_theme_object_replace_color(bar, "B065L6", "P_GREEN");
	elm_progressbar_horizontal_set(bar, EINA_TRUE);
	fillExpand(bar);
	elm_progressbar_value_set(bar, value);
	evas_object_show(bar);
	elm_progressbar_pulse_set(bar, EINA_TRUE);
	elm_progressbar_pulse(bar, EINA_TRUE);
	return bar;
}

// Starts the pulse at once and leaves later decisions to checkShownPulses, which runs after the
// canvas's next frame. Repeating the call for a watched bar has no effect, which keeps the list
// free of duplicates.
void Utils::pulseWhileShown(Evas_Object *bar)
{
	if (!bar || std::find(shownPulses.begin(), shownPulses.end(), bar) != shownPulses.end())
		return;
	elm_progressbar_pulse_set(bar, EINA_TRUE);
	elm_progressbar_pulse(bar, EINA_TRUE);
	Evas *e = evas_object_evas_get(bar);
	// Checked before the bar is added to the list, otherwise the bar would count itself and the
	// callback would not be registered for the first bar of a canvas.
	if (!canvasHoldsShownPulse(e))
		evas_event_callback_add(e, EVAS_CALLBACK_RENDER_POST, checkShownPulses, nullptr);
	shownPulses.push_back(bar);
	evas_object_event_callback_add(bar, EVAS_CALLBACK_DEL, shownPulseDeleted, nullptr);
}

void Utils::stopPulse(Evas_Object *bar)
{
	if (!bar)
		return;
	// The watch ends before the pulse does; a bar still in the list would be started again after
	// the next frame that shows it.
	forgetShownPulse(bar);
	elm_progressbar_pulse(bar, EINA_FALSE);
}

Evas_Object *Utils::createBox(Evas_Object *parent)
{
	Evas_Object *box = parent ? elm_box_add(parent) : nullptr;
	if (!box)
		return nullptr;
	elm_box_horizontal_set(box, EINA_FALSE);
	fillExpand(box);
	evas_object_show(box);
	return box;
}

Evas_Object *Utils::createScroller(Evas_Object *parent)
{
	Evas_Object *scroller = parent ? elm_scroller_add(parent) : nullptr;
	if (!scroller)
		return nullptr;
	// The scroller is meant for vertical movement: it bounces only in that direction, and the
	// horizontal scroll bar is off.
	elm_scroller_bounce_set(scroller, EINA_FALSE, EINA_TRUE);
	elm_scroller_policy_set(scroller, ELM_SCROLLER_POLICY_OFF, ELM_SCROLLER_POLICY_AUTO);
	evas_object_show(scroller);
	return scroller;
}

Evas_Object *Utils::createSliderText(Evas_Object *parent, const char *style, const char *text)
{
	Evas_Object *label = parent ? elm_label_add(parent) : nullptr;
	if (!label)
		return nullptr;
	if (style)
		elm_object_style_set(label, style);
	// In automatic mode the label slides only when its text is wider than the label.
	elm_label_slide_mode_set(label, ELM_LABEL_SLIDE_MODE_AUTO);
	elm_label_wrap_width_set(label, 1);
	if (text)
		elm_object_text_set(label, text);
	evas_object_show(label);
	return label;
}

int Utils::scaledSize(int baseSize)
{
	// Converts a size designed for the base scale to the current one, rounding to the nearest for
	// sizes that are not negative. With base 1.3 and a current scale of 1.0, 100 becomes 76.92 +
	// 0.5, cut to 77.
	return static_cast<int>(baseSize * elm_config_scale_get() / elm_app_base_scale_get() + 0.5);
}

// ---- window, application and device

void Utils::setMainWindow(Evas_Object *win) { mainWindow = win; }

Evas_Object *Utils::getMainWindow() { return mainWindow; }

bool Utils::isLandscape()
{
	if (!mainWindow) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	int rotation = elm_win_rotation_get(mainWindow);
	return rotation == 90 || rotation == 270;
}

// Resumes a running app, with null standing for this program itself. False means only that the own
// id could not be read; true says that an attempt was made, not that the app came to the front.
bool Utils::resumeApp(const char *appId)
{
	char *ownId = nullptr;
	if (!appId) {
		if (app_get_id(&ownId) != APP_ERROR_NONE || !ownId) {
			free(ownId);
			return false;
		}
		TNUI_LOGD("current id = %s", ownId);
		appId = ownId;
	}
	app_context_h context = nullptr;
	int ret = app_manager_get_app_context(appId, &context);
	if (ret == APP_MANAGER_ERROR_NONE && context) {
		ret = app_manager_resume_app(context);
		app_context_destroy(context);
	}
	// Reached when the app has no context, so is not running, or when the resume was refused. The
	// fallback raises this program's own window, whichever appId was asked for.
	if (ret != APP_MANAGER_ERROR_NONE) {
		TNUI_LOGW("failed.. try to resume main window");
		if (mainWindow) {
			elm_win_activate(mainWindow);
			evas_object_show(mainWindow);
		}
	}
	free(ownId);
	return true;
}

// Applies the system language to Elementary's translated texts without touching the stored last
// locale; applySystemLanguage can do both.
void Utils::updateLangSet()
{
	char *lang = nullptr;
	if (system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &lang) == 0 && lang)
		elm_language_set(lang);
	free(lang);
}

double Utils::getSwVersion()
{
	char *version = nullptr;
	system_info_get_platform_string("http://tizen.org/feature/platform.version", &version);
	if (!version)
		return 0.0;
	// Parses with a dot as the decimal sign whatever the locale. Parsing stops at a second dot, so
	// "2.3.1" yields 2.3; a missing version yields 0.0.
	double value = g_ascii_strtod(version, nullptr);
	TNUI_LOGD("strPlatformVersion: %s, platformVersion:%f", version, value);
	free(version);
	return value;
}

// The caller frees the name; null reports a failed query.
char *Utils::getDeviceModelName()
{
	char *model = nullptr;
	int ret = system_info_get_platform_string("http://tizen.org/system/model_name", &model);
	if (ret != SYSTEM_INFO_ERROR_NONE) {
		TNUI_LOGE("system_info_get_platform_string() .. [0x%x]", ret);
		free(model);
		return nullptr;
	}
	return model;
}

// This is the kernel's thread id, which differs from the pthread_t handle and matches the ids
// shown by system tools.
int Utils::getThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

// ---- program start-up steps

void Utils::setProgramDefaults()
{
	// The acceleration preference affects windows made later, so this step belongs before the
	// first window is created.
	elm_config_accel_preference_set("3d");
	elm_policy_set(ELM_POLICY_THROTTLE, ELM_POLICY_THROTTLE_NEVER);
	// scaledSize divides by this base, so changing it changes the pixel sizes computed there.
	elm_app_base_scale_set(1.3);
	char *res = app_get_resource_path();
	if (res) {
		std::string fonts = std::string(res) + "/font";
		evas_font_path_global_append(fonts.c_str());
		free(res);
	}
}

// Adds the file to the default theme (the null argument), so widgets of the whole process can use
// its groups. A missing resource path is logged and start-up continues.
void Utils::addThemeExtension(const char *relativePath)
{
	char *themePath = appResourceManagerGetPath(relativePath);
	if (!themePath)
		TNUI_LOGE("themePath null");
	else
		elm_theme_extension_add(nullptr, themePath);
	free(themePath);
}

// win must already exist. Storing it first makes it available to the helpers that work on the main
// window.
void Utils::setupMainWindow(Evas_Object *win)
{
	setMainWindow(win);
	elm_win_indicator_mode_set(win, ELM_WIN_INDICATOR_SHOW);
	elm_win_indicator_opacity_set(win, ELM_WIN_INDICATOR_TRANSPARENT);
	elm_win_wm_rotation_preferred_rotation_set(win, 0);
}

void Utils::bindTextDomain()
{
	char *localePath = appResourceManagerGetPath("locale");
	if (!localePath) {
		TNUI_LOGE("localPath null");
		return;
	}
	struct stat st;
	// The domain is bound only to an existing directory. Without one the default search location
	// stays in force, and getString falls back to returning ids that have no translation there.
	if (stat(localePath, &st) == 0 && S_ISDIR(st.st_mode))
		bindtextdomain("w-tunelox", localePath);
	free(localePath);
}

// The tables loaded here stay in use after the return, so the caller keeps the pointers and
// releases them through deleteThemeTables. A table that fails to load is reported as null; if the
// shared path is unavailable, both out-parameters keep their old values, so preset them to null.
void Utils::setThemeExtension(uxt_theme_color_table **colorTable, uxt_theme_font_table **fontTable)
{
	uxt_theme_set_changeable_enabled(1);
	char *shared = app_get_shared_resource_path();
	if (!shared) {
		TNUI_LOGE("sharedResPath is nullptr");
		return;
	}
	std::string colorPath = std::string(shared) + "tables/TnChangeableColorInfo.xml";
	std::string fontPath = std::string(shared) + "tables/TnChangeableFontInfo.xml";
	free(shared);
	uxt_theme_color_table *color = uxt_theme_load_color_table(colorPath.c_str());
	if (color)
		uxt_theme_set_color_table(color);
	else
		TNUI_LOGE("[ERR] color table create fail %s", colorPath.c_str());
	uxt_theme_font_table *font = uxt_theme_add_font_table(fontPath.c_str());
	if (font)
		uxt_theme_set_font_table(font);
	else
		TNUI_LOGE("[ERR] font table create fail = %s", fontPath.c_str());
	if (colorTable)
		*colorTable = color;
	if (fontTable)
		*fontTable = font;
}

// Clears each pointer after its release, which makes a second call with the same pointers do
// nothing.
void Utils::deleteThemeTables(uxt_theme_color_table **colorTable, uxt_theme_font_table **fontTable)
{
	if (colorTable && *colorTable) {
		uxt_theme_delete_color_table(*colorTable);
		*colorTable = nullptr;
	}
	if (fontTable && *fontTable) {
		uxt_theme_delete_font_table(*fontTable);
		*fontTable = nullptr;
	}
}

// Compares the stored language with the current one and stores nothing itself. It must run before
// applySystemLanguage(true), which overwrites the stored value and would hide the change. When no
// locale has been stored, the callback is not called.
void Utils::checkLastLocale(void (*changed)(const char *stored, const char *current))
{
	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	char *lastLocale = getLastLocale();
	if (lastLocale && language && strcmp(lastLocale, language) != 0 && changed)
		changed(lastLocale, language);
	free(lastLocale);
	free(language);
}

void Utils::applySystemLanguage(bool storeAsLastLocale)
{
	char *language = nullptr;
	system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, &language);
	if (language) {
		elm_language_set(language);
		if (storeAsLastLocale)
			setLastLocale(language);
	}
	free(language);
}

// The window's base layout also becomes the object on which rotary input is initialised. Calling
// this again would create and attach another window.
app_assist::WWindowController *Utils::attachProgramWindow(app_assist::WApp *app, const char *baseLayoutName)
{
	app_assist::WWindowController *win = new app_assist::WWindowController("tunelox", ELM_WIN_DIALOG_BASIC);
	app->attachWindowController(win);
	Evas_Object *base = win->getBaseLayoutEvasObj();
	if (baseLayoutName)
		evas_object_name_set(base, baseLayoutName);
	RotaryManager::getInstance()->init(base);
	return win;
}

namespace {

void postFocusEvent(int id, void *info)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, info));
}

void onFocusInCb(void *, Evas_Object *, void *info)
{
	postFocusEvent(EVENT_ECORE_WIN_FOCUS_IN, info);
}

void onFocusOutCb(void *, Evas_Object *, void *info)
{
	postFocusEvent(EVENT_ECORE_WIN_FOCUS_OUT, info);
}

} // namespace

// Runs the start-up steps for a program with one screen. The tables handed back through the last
// two parameters are for the caller to release with deleteThemeTables, and removeFocusEvents
// undoes the callbacks registered at the end.
void Utils::startOneScreenProgram(app_assist::WApp *app, const char *screenTheme, uxt_theme_color_table **colorTable,
				  uxt_theme_font_table **fontTable)
{
	addThemeExtension("edje/tn-custom-theme.edj");
	addThemeExtension(screenTheme);
	bindTextDomain();
	app_assist::WWindowController *win = attachProgramWindow(app);
	setThemeExtension(colorTable, fontTable);

	ViewMgr *viewMgr = ViewMgr::getInstance();
	viewMgr->setNaviItemStyle("empty");
	// Runs when the last screen is about to be popped: refusing the pop keeps that screen, and the
	// window is lowered instead, so the program can come back with its screen intact.
	viewMgr->setOnLastItemPop([](bool *popOut) {
		*popOut = false;
		elm_win_lower(getMainWindow());
	});
	win->attachBaseViewController(viewMgr);

	Evas_Object *winObj = win->getEvasObj();
	// Stores the window that the pop handler above and removeFocusEvents read through
	// getMainWindow.
	setupMainWindow(winObj);
	evas_object_smart_callback_add(winObj, "focus,in", onFocusInCb, app);
	evas_object_smart_callback_add(winObj, "focus,out", onFocusOutCb, app);
}

// Unregisters by event name and function, so both must match the registration in
// startOneScreenProgram. Call it while the window still exists, as the stored pointer is not
// cleared on deletion.
void Utils::removeFocusEvents()
{
	Evas_Object *winObj = getMainWindow();
	if (!winObj)
		return;
	evas_object_smart_callback_del(winObj, "focus,in", onFocusInCb);
	evas_object_smart_callback_del(winObj, "focus,out", onFocusOutCb);
}

// ---- launches

void Utils::showBtPopup() { launchBluetooth(btPopupReplyCb, nullptr); }

void Utils::showBtHeadsetConnectionPopup(app_control_reply_cb reply, void *userData)
{
	launchBluetooth(reply, userData);
}

void Utils::launchUnlockPassword()
{
	app_control_h ac = nullptr;
	int ret = app_control_create(&ac);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TNUI_LOGE("app_control_create() .. [0x%x]", ret);
		return;
	}
	// The chain stops at the first step that fails, so an incompletely filled request is not sent;
	// the handle is destroyed afterwards in either case.
	if ((ret = app_control_set_operation(ac, APP_CONTROL_OPERATION_DEFAULT)) != APP_CONTROL_ERROR_NONE)
		TNUI_LOGE("app_control_set_operation() .. [0x%x]", ret);
	else if ((ret = app_control_set_app_id(ac, "com.norvale.lockscreen")) != APP_CONTROL_ERROR_NONE)
		TNUI_LOGE("app_control_set_app_id() .. [0x%x]", ret);
	else if ((ret = app_control_add_extra_data(ac, "lock_type", "go_to_password")) != APP_CONTROL_ERROR_NONE)
		TNUI_LOGE("app_control_add_extra_data() .. [0x%x]", ret);
	else if ((ret = app_control_send_launch_request(ac, nullptr, nullptr)) != APP_CONTROL_ERROR_NONE)
		TNUI_LOGE("app_control_send_launch_request() .. [0x%x]", ret);
	app_control_destroy(ac);
}

void Utils::launchClockSetting()
{
	app_control_h ac = nullptr;
	if (app_control_create(&ac) != APP_CONTROL_ERROR_NONE)
		return;
	app_control_set_app_id(ac, "com.norvale.clocksetting.apps");
	app_control_add_extra_data(ac, "pkgId", "com.tunelox.w-tunelox");
	app_control_send_launch_request(ac, nullptr, nullptr);
	app_control_destroy(ac);
}

void Utils::showNotiToastPopup(const char *text)
{
	if (!text) {
		TNUI_LOGE("szStr is nullptr.");
		return;
	}
	int ret = notification_status_message_post(text);
	if (ret != NOTIFICATION_ERROR_NONE)
		TNUI_LOGE("notification_status_message_post() .. [0x%x]", ret);
}

// ---- system services

bool Utils::messagePortSendMessage(const char *remoteAppId, const char *remotePort, bundle *b)
{
	if (!remoteAppId || !remotePort) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	bool exists = false;
	int ret = message_port_check_remote_port(remoteAppId, remotePort, &exists);
	if (ret != MESSAGE_PORT_ERROR_NONE) {
		TNUI_LOGE("message_port_check_remote_port error : %d", ret);
		return false;
	}
	if (!exists)
		return false;
	// A null bundle is replaced by a small one with a single entry, for messages whose arrival is
	// all that counts. Keeping it in its own variable ensures that only this bundle is freed here.
	bundle *own = nullptr;
	if (!b) {
		own = bundle_create();
		bundle_add_str(own, "messagePortSendMessage", "messagePortSendMessage");
		b = own;
	}
	ret = message_port_send_message(remoteAppId, remotePort, b);
	if (own)
		bundle_free(own);
	return ret == MESSAGE_PORT_ERROR_NONE;
}

// Makes a blocking call on the system bus. The result is null on a local or transport failure;
// otherwise the caller owns it and must unref it. It may be an error reply from the remote side,
// so callers should check it with g_dbus_message_to_gerror. A null body sends a call without
// arguments.
GDBusMessage *Utils::dbusInvokeMethod(const char *busName, const char *path, const char *iface, const char *method,
				      GVariant *body)
{
	TNUI_LOGI("");
	// Takes over the floating reference of a fresh g_variant_new value, so the caller need not
	// release it. From here each path, including the early returns, drops this reference once.
	if (body)
		g_variant_ref_sink(body);
	GError *error = nullptr;
	GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
	if (!bus) {
		TNUI_LOGE("g_bus_get_sync() is failed.");
		if (error) {
			TNUI_LOGE("error [%s]", error->message);
			g_error_free(error);
		}
		if (body)
			g_variant_unref(body);
		return nullptr;
	}
	GDBusMessage *call = g_dbus_message_new_method_call(busName, path, iface, method);
	if (!call) {
		TNUI_LOGE("g_dbus_message_new_method_call() is failed.");
		if (body)
			g_variant_unref(body);
		g_object_unref(bus);
		return nullptr;
	}
	if (body) {
		g_dbus_message_set_body(call, body);
		// The message holds its own reference to the body by now, so ours can go before the send.
		g_variant_unref(body);
	}
	GDBusMessage *reply = g_dbus_connection_send_message_with_reply_sync(
		bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, kDbusReplyTimeoutMs, nullptr, nullptr, &error);
	if (!reply)
		TNUI_LOGE("g_dbus_connection_send_message_with_reply_sync() is failed.");
	if (error) {
		TNUI_LOGE("error [%s]", error->message);
		g_error_free(error);
	}
	g_object_unref(call);
	g_object_unref(bus);
	return reply;
}

namespace {

// Fire-and-report helper for the two power-key calls: it waits for the reply but only logs the
// outcome. The body is consumed by dbusInvokeMethod.
void invokeDisplay(const char *method, GVariant *body)
{
	if (!body) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	GDBusMessage *reply = Utils::dbusInvokeMethod(kDevicedBusName, kDevicedDisplayPath, kDevicedDisplayIface,
						      method, body);
	if (!reply) {
		TNUI_LOGE("invoke gdbus method failed");
		return;
	}
	/* An error reply is a failed call too. */
	GError *error = nullptr;
	if (g_dbus_message_to_gerror(reply, &error)) {
		TNUI_LOGE("error [%s]", error->message);
		TNUI_LOGE("invoke gdbus method failed");
		g_error_free(error);
	}
	g_object_unref(reply);
}

} // namespace

void Utils::setLockPowerKey()
{
	// The format string fixes the argument types sent, here three strings and a 32-bit integer,
	// and must agree with the daemon's method. setUnlockPowerKey names the same "lcdon" state to
	// release it.
	invokeDisplay("lockstate", g_variant_new("(sssi)", "lcdon", "gotostatenow", "holdkeyblock", 0));
}

void Utils::setUnlockPowerKey()
{
	invokeDisplay("unlockstate", g_variant_new("(ss)", "lcdon", "resettimer"));
}

int Utils::messagePortRegisterLocalPort(const char *port, message_port_message_cb cb, void *userData)
{
	/* Any program may post to this port: handlers check the sender's app
	 * id they are given. */
	return message_port_register_local_port(port, cb, userData);
}

bool Utils::isSpeakerAvailable(bool *bluetooth) { return tqc_sound_check_speaker_available(bluetooth); }

// ---- preference-backed settings

int Utils::setLastLocale(const char *locale)
{
	bool ok = PreferenceHandler::setPreference(kLastLocaleKey, PreferenceHandler::PREFERENCE_TYPE_STRING, locale);
	if (!ok)
		TNUI_LOGE("SET LAST_LOCALE is fail");
	return ok;
}

// The caller frees the text. Null also covers the case where no locale has been stored yet.
char *Utils::getLastLocale()
{
	char *locale = nullptr;
	if (!PreferenceHandler::getPreference(kLastLocaleKey, PreferenceHandler::PREFERENCE_TYPE_STRING, &locale)) {
		TNUI_LOGE("GET LAST_LOCALE is fail");
		return nullptr;
	}
	TNUI_LOGD("locale %s", locale ? locale : "");
	return locale;
}

int Utils::setPersonalNoCheckAgain(bool noCheck)
{
	// The value travels as a variadic argument, so the flag is passed as the int that the boolean
	// type code expects.
	bool ok = PreferenceHandler::setPreference(kPersonalNoAskAgainKey, PreferenceHandler::PREFERENCE_TYPE_BOOLEAN,
						   noCheck ? 1 : 0);
	if (!ok)
		TNUI_LOGE("SET VCONFKEY_MOVE_TO_PERSONAL_CHECK is fail");
	return ok;
}

bool Utils::getPersonalNoCheckAgain()
{
	bool noCheck = false;
	// A missing or unreadable key counts as false, so the question is asked again instead of being
	// skipped.
	if (!PreferenceHandler::getPreferenceBoolean(kPersonalNoAskAgainKey, &noCheck)) {
		TNUI_LOGE("GET MEDIA_PREFERENCE_KEY_PERSONAL_NO_ASK_AGAIN is fail");
		return false;
	}
	TNUI_LOGD("noCheck %d", noCheck);
	return noCheck;
}

// ---- files, paths and storage

bool Utils::isFileExist(const char *path)
{
	struct stat st;
	return path && stat(path, &st) == 0;
}

// The goal is that the file is gone, so a file that was not there counts as success. unlinkFile
// returns nothing and logs that same case as a warning.
int Utils::removeFile(const char *path)
{
	if (!path)
		return -1;
	if (unlink(path) == 0 || errno == ENOENT)
		return 0;
	return -1;
}

void Utils::unlinkFile(const char *path)
{
	if (!path) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (unlink(path) != 0)
		TNUI_LOGW("unlink() Failed(src=%s, errno=%d)", path, errno);
}

bool Utils::copyImage(const char *src, const char *dst)
{
	if (!src || !dst)
		return false;
	// Deleting first makes the open below create a new file with its own mode, instead of
	// refilling the old one and keeping its permissions.
	if (isFileExist(dst))
		unlinkFile(dst);
	int in = open(src, O_RDONLY | O_CLOEXEC);
	if (in < 0) {
		TNUI_LOGE("System : open Failed(%d)", errno);
		return false;
	}
	/* Readable and writable by all, as far as the umask lets it. */
	int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (out < 0) {
		TNUI_LOGE("System : open Failed(%d)", errno);
		close(in);
		return false;
	}
	char buf[4096];
	bool ok = true;
	for (;;) {
		ssize_t n = read(in, buf, sizeof(buf));
		// A read interrupted by a signal is repeated. Below, 0 is the end of the file and means
		// success, while a negative count is a real error.
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			ok = n == 0;
			break;
		}
		/* Write the whole chunk: a short write would leave a truncated copy. */
		for (ssize_t done = 0; done < n && ok;) {
			ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
			if (w < 0 && errno == EINTR)
				continue;
			if (w <= 0) {
				TNUI_LOGE("write() Failed(%d)", errno);
				ok = false;
			} else {
				done += w;
			}
		}
		if (!ok)
			break;
	}
	close(in);
	close(out);
	return ok;
}

// size may be null when only the presence of the file matters; it is written only on success.
bool Utils::getFileSizeByPath(const char *path, int64_t *size)
{
	if (!path) {
		TNUI_LOGE("szMediaURL is NULL");
		return false;
	}
	if (!*path) {
		TNUI_LOGE("szMediaURL is invalid Length");
		return false;
	}
	struct stat st;
	if (stat(path, &st) != 0) {
		TNUI_LOGE("error");
		return false;
	}
	if (size)
		*size = st.st_size;
	return true;
}

// Fills whichever of the two text buffers are given, cutting a text that does not fit but keeping
// it terminated. For "/m/a.mp3" with 3670016 bytes they receive "mp3" and "3.5 MB". False means
// that the path is null or cannot be examined, and the buffers are untouched.
bool Utils::getFileInfo(const char *path, void *, void *, char *ext, int extSize, char *sizeText, int sizeTextSize)
{
	if (!path) {
		TNUI_LOGE("[ERR] No exist szUriPath.");
		return false;
	}
	struct stat st;
	if (stat(path, &st) != 0)
		return false;
	char *e = getFileExtension(path);
	char *s = getSizeText(static_cast<uint64_t>(st.st_size));
	if (ext && extSize > 0)
		g_strlcpy(ext, e ? e : "", static_cast<gsize>(extSize));
	if (sizeText && sizeTextSize > 0)
		g_strlcpy(sizeText, s ? s : "", static_cast<gsize>(sizeTextSize));
	free(e);
	free(s);
	return true;
}

// Gives a string to free in each case, with "Unknown" standing in when there is no dot, so callers
// that need to detect a missing extension should use getFileExt.
char *Utils::getFileExtension(const char *path)
{
	if (!path) {
		TNUI_LOGE("Cannot get file extension. path is NULL");
		return strdup("Unknown");
	}
	const char *dot = strrchr(path, '.');
	return strdup(dot ? dot + 1 : "Unknown");
}

// Returns 0 with a copy in *ext for the caller to free, or -1 with *ext untouched. Null arguments
// are treated as programming errors and end the process.
int Utils::getFileExt(const char *fileName, char **ext)
{
	if (!fileName || !ext) {
		if (!fileName)
			TNUI_LOGE("WASSERT! filename");
		else
			TNUI_LOGE("WASSERT! fileExt");
		abort();
	}
	const char *dot = strrchr(fileName, '.');
	// A leading dot marks a hidden name, not an extension, so ".nomedia" gives -1.
	if (!dot || dot == fileName)
		return -1;
	*ext = strdup(dot + 1);
	return 0;
}

char *Utils::getTitleFromPath(const char *path)
{
	if (!path || !*path) {
		TNUI_LOGE("File Path is nullptr");
		return nullptr;
	}
	const char *slash = strrchr(path, '/');
	const char *name = slash ? slash + 1 : path;
	// The dot is sought in the name part only, so dots in folder names do not matter:
	// "/m.x/a.b.mp3" gives "a.b".
	const char *dot = strrchr(name, '.');
	return dupRange(name, dot ? static_cast<size_t>(dot - name) : strlen(name));
}

char *Utils::getFileNameFromPath(const char *path)
{
	if (!path || !*path) {
		TNUI_LOGE("File Path is NULL");
		return nullptr;
	}
	const char *slash = strrchr(path, '/');
	return strdup(slash ? slash + 1 : path);
}

char *Utils::getFolderPathFromFile(const char *path)
{
	if (!path) {
		TNUI_LOGE("File Path is NULL");
		return nullptr;
	}
	if (!*path) {
		TNUI_LOGE("Invalid buffer length");
		return nullptr;
	}
	const char *slash = strrchr(path, '/');
	// The slash itself is left out: "/m/a.mp3" gives "/m". A bare name, or a file directly under
	// the root, gives an empty string.
	return dupRange(path, slash ? static_cast<size_t>(slash - path) : 0);
}

bool Utils::isVideoFile(const char *path)
{
	if (!path) {
		TNUI_LOGE("INVALID PATH");
		return false;
	}
	// getFileExtension returns an owned string, hence the free below. The comparison ignores case,
	// so "mp4" matches "MP4".
	char *ext = getFileExtension(path);
	bool video = false;
	for (const char *v : kVideoExtensions)
		if (ext && !strcasecmp(ext, v))
			video = true;
	free(ext);
	return video;
}

// True means that the search was carried out, not that a subtitle exists; *out tells that, being
// null when none was found and otherwise a string to free.
bool Utils::getSubtitlePath(const char *mediaPath, char **out)
{
	if (!mediaPath) {
		TNUI_LOGE("szMediaURL is NULL");
		return false;
	}
	if (!*mediaPath) {
		TNUI_LOGE("szMediaURL is invalid Length");
		return false;
	}
	if (out)
		*out = nullptr;
	const char *dot = strrchr(mediaPath, '.');
	// Swaps the extension: "/m/a.mp4" is tried as "/m/a.srt", then "/m/a.sub", and so on, and the
	// first existing file wins.
	std::string base(mediaPath, dot ? static_cast<size_t>(dot - mediaPath) : strlen(mediaPath));
	for (const char *suffix : kSubtitleSuffixes) {
		std::string candidate = base + suffix;
		if (isFileExist(candidate.c_str())) {
			if (out)
				*out = strdup(candidate.c_str());
			break;
		}
	}
	return true;
}

bool Utils::isStreamingPath(const char *uri)
{
	if (!uri) {
		TNUI_LOGE("ERR:  pUri == NULL!!!");
		return false;
	}
	for (const char *scheme : {"http://", "https://", "rtp://", "rtsp://"})
		if (strstr(uri, scheme))
			return true;
	return false;
}

bool Utils::isInPersonalPage(const char *path)
{
	if (!path) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	return isPersonalStorage(path);
}

bool Utils::isPersonalStorage(const char *path)
{
	return path && g_str_has_prefix(path, "/opt/storage/PrivateStorage");
}

int Utils::getStorageType(const char *path)
{
	const StorageKind *k = storageKind(path);
	return k ? k->type : STORAGE_NONE;
}

bool Utils::isPrivateStoragePath(const char *path) { return getStorageType(path) == STORAGE_PRIVATE; }

// Returns the part behind the storage root, starting with its slash, for the caller to free; null
// means an unknown root. "/opt/usr/media/Music/a.mp3" gives "/Music/a.mp3", or "/Music" without
// the file name.
char *Utils::getRelativeStoragePath(const char *path, bool keepFileName)
{
	const StorageKind *k = storageKind(path);
	if (!k)
		return nullptr;
	std::string p(path);
	if (!keepFileName) {
		size_t slash = p.rfind('/');
		if (slash != std::string::npos)
			p.erase(slash);
	}
	size_t skip = strlen(k->prefix);
	char *text = static_cast<char *>(calloc(1, kPathLen));
	// Dropping the last component can leave the path as long as the prefix or shorter:
	// "/opt/usr/media" becomes "/opt/usr". The length test then yields an empty string instead of
	// reading beyond the end of p.
	if (text && p.size() > skip)
		g_strlcpy(text, p.c_str() + skip, kPathLen);
	return text;
}

char *Utils::getDisplayStoragePath(const char *path, bool keepFileName)
{
	const StorageKind *k = storageKind(path);
	char *relative = getRelativeStoragePath(path, keepFileName);
	if (!k || !relative) {
		free(relative);
		return nullptr;
	}
	// The root is replaced by its translated label, and the relative part brings its own slash, so
	// no separator is added.
	gchar *joined = g_strconcat(getString(k->label), relative, nullptr);
	free(relative);
	char *text = strdup(joined);
	g_free(joined);
	return text;
}

// Returns 0 when the name is free in dir and -1 when it is taken; null arguments also give -1, so
// they read as taken.
int Utils::isDuplicatedName(const char *dir, const char *name)
{
	if (!dir || !name) {
		TNUI_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	std::string path = std::string(dir) + "/" + name;
	return isFileExist(path.c_str()) ? -1 : 0;
}

// Proposes a new path with another extension and a number that makes it unused. ext includes its
// dot: "/m/clip.mp4" with ".mp3" gives "/m/clip 001.mp3", or "/m/clip 002.mp3" if that exists.
// Nothing is renamed or created, the caller frees *out, and on invalid input *out is left alone.
void Utils::changeFileExtension(const char *path, const char *ext, char **out)
{
	const char *dot = path ? strrchr(path, '.') : nullptr;
	if (!path || !ext || !dot || !out) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	std::string base(path, static_cast<size_t>(dot - path));
	for (int n = 1;; n++) {
		gchar *candidate = g_strdup_printf("%s %03d%s", base.c_str(), n, ext);
		if (!isFileExist(candidate)) {
			*out = strdup(candidate);
			g_free(candidate);
			return;
		}
		g_free(candidate);
	}
}

namespace {

/* Decimal digits only, small enough to count on from; a longer number is
 * no counter (it would overflow). */
bool counterOf(const char *digits, int *n)
{
	size_t len = strlen(digits);
	// Nine digits at most keep the value at 999999999 or below, so the caller can add one without
	// overflowing an int.
	if (len == 0 || strspn(digits, "0123456789") != len || len > 9)
		return false;
	*n = atoi(digits);
	return true;
}

} // namespace

// Returns the next counter and may shorten name in place, so it needs a writable, non-null string.
// "song_4" becomes "song" and gives 5; "song_" becomes "song" and gives 1; "song_x" stays and
// gives 1; a purely numeric "123" stays and gives 124.
int Utils::getUniqueNameIndex(char *name)
{
	size_t len = strlen(name);
	if (len < 3)
		return 1;
	char *underscore = strrchr(name, '_');
	if (underscore) {
		const char *digits = underscore + 1;
		if (!*digits) {
			*underscore = '\0';
			return 1;
		}
		int n = 0;
		if (counterOf(digits, &n)) {
			*underscore = '\0';
			return n + 1;
		}
		return 1;
	}
	int n = 0;
	if (counterOf(name, &n))
		return n + 1;
	return 1;
}

// Derives the next name in a series from the text alone; no file is looked up. "song_1.mp3" gives
// "song_2.mp3", and "song.mp3" gives "song _1.mp3". The caller frees *out, which stays untouched
// for a null source, while a null out ends the process.
void Utils::getUniqueName(const char *source, char **out)
{
	if (!out) {
		TNUI_LOGE("WASSERT! uniqueFileName");
		abort();
	}
	if (!source) {
		TNUI_LOGE("original file is NULL");
		return;
	}
	char *ext = nullptr;
	std::string name(source);
	// getFileExt accepted the last dot, so the same dot is certain to be found here and the erase
	// position is valid.
	if (getFileExt(source, &ext) == 0)
		name.erase(name.rfind('.'));
	// getUniqueNameIndex cuts the name by writing into it, so it gets a terminated private copy,
	// from which base is then read back.
	std::vector<char> buf(name.begin(), name.end());
	buf.push_back('\0');
	int index = getUniqueNameIndex(buf.data());
	std::string base(buf.data());
	if (index == 1)
		base += " ";
	gchar *unique = ext ? g_strdup_printf("%s_%d.%s", base.c_str(), index, ext)
			    : g_strdup_printf("%s_%d", base.c_str(), index);
	TNUI_LOGD("newFileName [%s]", unique);
	*out = strdup(unique);
	g_free(unique);
	free(ext);
}

// ---- other

ItemFilter *Utils::createItemFilter(int listType, int startIndex, int itemCount)
{
	ItemFilter *filter = static_cast<ItemFilter *>(malloc(sizeof(ItemFilter)));
	if (!filter)
		return nullptr;
	filter->listType = listType;
	filter->startIndex = startIndex;
	filter->itemCount = itemCount;
	TNUI_LOGI("");
	return filter;
}

int Utils::getRandomNumber(int min, int max)
{
	/* An empty range would divide by zero. */
	if (max <= min)
		return min;
	srand(static_cast<unsigned int>(time(nullptr)));
	// The upper end is excluded: min 3 and max 7 give a remainder from 0 to 3, so a result from 3
	// to 6.
	return min + rand() % (max - min);
}

} // namespace Contents
