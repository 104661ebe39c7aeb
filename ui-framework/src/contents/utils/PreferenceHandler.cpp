/*
 * Reads and writes typed application preferences through variadic calls, and lets one
 * PreferenceHandler object watch one key at a time. Reads and writes check the key first, then
 * switch on the type to pick the platform call and the matching va_arg type; failures are logged
 * and returned as false. For watching, the heap-allocated implementation object is handed to the
 * platform as callback data, and __eventCb uses it to reach the stored handler. It therefore has
 * to be unregistered before it is deleted, which the destructor does.
 */
#include "PreferenceHandler.h"

#include <app_preference.h>

#include <stdarg.h>

#include <string>

#define TNUI_LOG_FILE "PreferenceHandler"
#include "../data/TnUiLog.h"

// State of one watcher. The key is copied because unregistering needs it after the caller's string
// may be gone.
class _PreferenceHandlerImpl {
public:
	std::string key;
	void *userData = nullptr;
	PreferenceHandler::EventHandler handler;
	/* Whether the platform callback of key is ours right now. */
	bool watching = false;
};

static bool _pref_key_ok(const char *key)
{
	if (!key || !*key) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	return true;
}

/* Writes the variadic value of the given type. */
static bool _pref_write(const char *key, int type, va_list ap)
{
	int ret;
	// The argument must match type, since va_arg cannot check it: a mismatch is undefined
	// behaviour, not an error return.
	switch (type) {
	case PreferenceHandler::PREFERENCE_TYPE_INT:
		ret = preference_set_int(key, va_arg(ap, int));
		if (ret != PREFERENCE_ERROR_NONE)
			TNUI_LOGE("preference_set_int failed: [%d]", ret);
		break;
	case PreferenceHandler::PREFERENCE_TYPE_DOUBLE:
		ret = preference_set_double(key, va_arg(ap, double));
		if (ret != PREFERENCE_ERROR_NONE)
			TNUI_LOGE("preference_set_double failed: [%d]", ret);
		break;
	case PreferenceHandler::PREFERENCE_TYPE_STRING:
		ret = preference_set_string(key, va_arg(ap, const char *));
		if (ret != PREFERENCE_ERROR_NONE)
			TNUI_LOGE("preference_set_string failed: [%d]", ret);
		break;
	case PreferenceHandler::PREFERENCE_TYPE_BOOLEAN:
		// A bool passed through "..." is promoted to int, so it is read as int and turned back
		// here.
		ret = preference_set_boolean(key, va_arg(ap, int) != 0);
		if (ret != PREFERENCE_ERROR_NONE)
			TNUI_LOGE("preference_set_boolean failed: [%d]", ret);
		break;
	default:
		TNUI_LOGW("Unhandled type");
		return false;
	}
	return ret == PREFERENCE_ERROR_NONE;
}

bool PreferenceHandler::initPreference(const char *key, int type, ...)
{
	if (!_pref_key_ok(key))
		return false;
	bool existing = false;
	int ret = preference_is_existing(key, &existing);
	if (ret != PREFERENCE_ERROR_NONE) {
		TNUI_LOGE("preference_is_existing failed: [%d]", ret);
		return false;
	}
	// A stored value wins and the passed default is ignored, so calling this at every start does
	// not reset what was saved.
	if (existing)
		return true;
	va_list ap;
	va_start(ap, type);
	bool ok = _pref_write(key, type, ap);
	va_end(ap);
	return ok;
}

bool PreferenceHandler::setPreference(const char *key, int type, ...)
{
	if (!_pref_key_ok(key))
		return false;
	va_list ap;
	va_start(ap, type);
	bool ok = _pref_write(key, type, ap);
	va_end(ap);
	return ok;
}

// The variadic argument is a pointer to the result: int *, double * or char **. It is written only
// on success, so the caller's variable keeps its value on failure. Booleans are not handled here;
// getPreferenceBoolean reads them.
bool PreferenceHandler::getPreference(const char *key, int type, ...)
{
	if (!_pref_key_ok(key))
		return false;
	va_list ap;
	va_start(ap, type);
	int ret = PREFERENCE_ERROR_NONE;
	bool handled = true;
	switch (type) {
	case PREFERENCE_TYPE_INT: {
		int *out = va_arg(ap, int *);
		int value = 0;
		// A null result pointer becomes an error code without a platform call, so it takes the
		// same logged path as a failed read.
		ret = out ? preference_get_int(key, &value) : PREFERENCE_ERROR_INVALID_PARAMETER;
		if (ret == PREFERENCE_ERROR_NONE)
			*out = value;
		else
			TNUI_LOGE("preference_get_int failed: [%d]", ret);
		break;
	}
	case PREFERENCE_TYPE_DOUBLE: {
		double *out = va_arg(ap, double *);
		double value = 0;
		ret = out ? preference_get_double(key, &value) : PREFERENCE_ERROR_INVALID_PARAMETER;
		if (ret == PREFERENCE_ERROR_NONE)
			*out = value;
		else
			TNUI_LOGE("preference_get_double failed: [%d]", ret);
		break;
	}
	case PREFERENCE_TYPE_STRING: {
		char **out = va_arg(ap, char **);
		char *value = nullptr;
		// On success the platform allocates the string, and the caller has to free() it.
		ret = out ? preference_get_string(key, &value) : PREFERENCE_ERROR_INVALID_PARAMETER;
		if (ret == PREFERENCE_ERROR_NONE)
			*out = value;
		else
			TNUI_LOGE("preference_get_string failed: [%d]", ret);
		break;
	}
	default:
		TNUI_LOGW("Unhandled type");
		// Needed because ret still says success when no case ran.
		handled = false;
		break;
	}
	va_end(ap);
	return handled && ret == PREFERENCE_ERROR_NONE;
}

bool PreferenceHandler::getPreferenceBoolean(const char *key, bool *value)
{
	if (!_pref_key_ok(key))
		return false;
	if (!value) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	bool read = false;
	int ret = preference_get_boolean(key, &read);
	if (ret != PREFERENCE_ERROR_NONE) {
		TNUI_LOGE("preference_get_boolean failed: [%d]", ret);
		return false;
	}
	*value = read;
	return true;
}

PreferenceHandler::PreferenceHandler() : mImpl(new _PreferenceHandlerImpl)
{
	TNUI_LOGI("");
}

PreferenceHandler::~PreferenceHandler()
{
	TNUI_LOGI("");
	__removeEventHandler();
	delete mImpl;
}

int PreferenceHandler::addEventHandler(const char *key, EventHandler handler, void *userData)
{
	TNUI_LOGI("");
	if (!key || !*key) {
		TNUI_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	// One handler watches one key, so the previous registration is dropped while mImpl->key still
	// names it; after the assignment below the old key would be lost.
	__removeEventHandler();
	mImpl->key = key;
	mImpl->handler = std::move(handler);
	mImpl->userData = userData;
	int ret = preference_set_changed_cb(key, __eventCb, mImpl);
	// If registration fails the key and handler stay stored, but watching is false, so a later
	// removal leaves the platform alone. The caller gets the platform's error code.
	mImpl->watching = ret == PREFERENCE_ERROR_NONE;
	return ret;
}

void PreferenceHandler::removeEventHandler()
{
	__removeEventHandler();
}

void PreferenceHandler::__removeEventHandler()
{
	TNUI_LOGI("");
	// An empty key means nothing was ever added. After a removal the key stays set, and watching
	// alone tells whether a registration remains.
	if (mImpl->key.empty())
		return;
	/* Only our own registration: a second call must not drop the
	 * callback another watcher set on the same key since. */
	if (mImpl->watching)
		preference_unset_changed_cb(mImpl->key.c_str());
	mImpl->watching = false;
	mImpl->userData = nullptr;
}

void PreferenceHandler::__eventCb(const char *key, void *data)
{
	TNUI_LOGI("");
	_PreferenceHandlerImpl *impl = static_cast<_PreferenceHandlerImpl *>(data);
	// An empty handler is accepted by addEventHandler, so it is tested before the call.
	if (impl->handler)
		impl->handler(key, impl->userData);
}
