/*
 * Text goes in and out of list entries through two static helpers: one stores a caller's text in a
 * std::string, the other hands out a g_strdup copy, so the caller's buffer and the item's field
 * never share memory. An empty string stands for "no text", which is why null and "" given to a
 * setter both read back as null. The getters that do more than copy put their own rule first: the
 * title is translated, a show's address may be extended, and a list entry's subtitle depends on
 * its type.
 */
#include "ItemInfo.h"

#include <glib.h>
#include <libintl.h>

#include <string.h>

#define TNUI_LOG_FILE "ItemInfo"
#include "TnUiLog.h"

namespace Contents {

static bool _item_copy_out(const std::string &field, char **out)
{
	if (!out) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	*out = field.empty() ? nullptr : g_strdup(field.c_str());
	return true;
}

static void _item_set(std::string &field, const char *text)
{
	field = text ? text : "";
}

bool ItemInfo::getSubTitle(char **subTitle)
{
	return _item_copy_out(subtitle, subTitle);
}

bool ItemInfo::getId(char **out)
{
	return _item_copy_out(id, out);
}

bool ItemInfo::getUri(char **out)
{
	return _item_copy_out(uri, out);
}

bool ItemInfo::getTitle(char **out)
{
	// Translation happens at each read, so the stored title stays the catalogue key. The empty
	// test is needed because gettext answers an empty key with the catalogue's header text.
	if (!out) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	*out = title.empty() ? nullptr : g_strdup(dgettext("w-tunelox", title.c_str()));
	return true;
}

bool ItemInfo::getUrl(char **out)
{
	TNUI_LOGI("url: %s", url.c_str());
	// An address ending in "/v1/shows/42" is handed out as "/v1/shows/42/episodes". One that
	// already contains "/episodes" is copied as stored, so the suffix is not added twice.
	if (type == TYPE_SHOW && url.find("/v1/shows") != std::string::npos &&
	    url.find("/episodes") == std::string::npos) {
		if (!out) {
			TNUI_LOGE("INVALID PARM RETURN FALSE");
			return false;
		}
		*out = g_strdup_printf("%s/%s", url.c_str(), "episodes");
		return true;
	}
	return _item_copy_out(url, out);
}

bool ItemInfo::getImageUrl(char **out)
{
	return _item_copy_out(imageUrl, out);
}

bool ItemInfo::getDescription(char **out)
{
	TNUI_LOGI("description: %s", description.c_str());
	return _item_copy_out(description, out);
}

const char *ItemInfo::getSourceType()
{
	// The returned pointer is valid only while the item lives and the string behind it is
	// unchanged.
	if (!sourceType.empty())
		return sourceType.c_str();
	if (!typeName.empty())
		return typeName.c_str();
	return nullptr;
}

void ItemInfo::setId(const char *text)
{
	_item_set(id, text);
}

void ItemInfo::setUri(const char *text)
{
	_item_set(uri, text);
}

void ItemInfo::setTitle(const char *text)
{
	_item_set(title, text);
}

void ItemInfo::setSubTitle(const char *text)
{
	_item_set(subtitle, text);
}

void ItemInfo::setUrl(const char *text)
{
	_item_set(url, text);
}

void ItemInfo::setImageUrl(const char *text)
{
	_item_set(imageUrl, text);
}

void ItemInfo::setDescription(const char *text)
{
	_item_set(description, text);
}

// This constructor copies only what it lists, so a new field that should travel with a copy has to
// be added here.
GroupListInfo::GroupListInfo(const GroupListInfo &other) : ItemInfo(other), state(other.state)
{
}

bool GroupListInfo::getSubTitle(char **subTitle)
{
	if (!subTitle) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	if (type == TYPE_RADIO)
		return _item_copy_out(radioName, subTitle);
	// The result can be ignored because the out-pointer was checked above; only *subTitle tells
	// whether there was a text.
	ItemInfo::getSubTitle(subTitle);
	if (!*subTitle) {
		*subTitle = g_strdup("BY TUNELOX");
		return false;
	}
	return true;
}

void GroupListInfo::setName(const char *text)
{
	_item_set(name, text);
}

bool GroupListInfo::getName(char **out)
{
	return _item_copy_out(name, out);
}

void GroupListInfo::setRadioName(const char *text)
{
	_item_set(radioName, text);
}

TrackInfo::TrackInfo(const TrackInfo &other) : ItemInfo(other), trackState(other.trackState)
{
}

void TrackInfo::setTrackSubtitle(const char *text)
{
	_item_set(trackSubtitle, text);
}

bool TrackInfo::getTrackSubtitle(char **out)
{
	return _item_copy_out(trackSubtitle, out);
}

void TrackInfo::setTrackExtra(const char *text)
{
	_item_set(trackExtra, text);
}

bool TrackInfo::getTrackExtra(char **out)
{
	return _item_copy_out(trackExtra, out);
}

} // namespace Contents
