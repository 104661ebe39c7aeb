/* Action and app-state requests: the callback look-up, the late
 * registration wait, the completion timers and the responses. */
#include "voxla_private.h"

#include <bundle.h>

/* The handler's entry for a completion; false with the result to give
 * when there is none to complete. */
static bool _voxla_completion_entry(VoxlaCommonData *common, int id, uint64_t *requestId, int *refused)
{
	// No request has been received yet, so there is nobody to answer.
	if (common->clientAppId().empty()) {
		VOXLA_LOGE("Voxla Client is not connected");
		*refused = VOXLA_ERROR_INVALID_STATE;
		return false;
	}
	// A handler without an entry is an expected case, such as a completion after a time-out. It is
	// reported as VOXLA_ERROR_NONE and nothing is sent.
	if (!common->lookup(id, NULL, requestId)) {
		VOXLA_LOGE("Couldn't find requestId corresponding to actionHandler %d", id);
		*refused = VOXLA_ERROR_NONE;
		return false;
	}
	return true;
}

/* ---- action requests ---------------------------------------------------------- */

int ActionRequestImpl::deinitialize()
{
	retryCount_ = 0;
	cancel();
	callbacks_.clear();
	// The handler table is shared, so this also drops the entries of app-state requests.
	VoxlaCommonData::getInstance()->eraseAll();
	return VOXLA_ERROR_NONE;
}

int ActionRequestImpl::setActionExecutionCb(const char *actionId, voxla_action_execution_cb cb, void *userData)
{
	// A NULL callback means unregister.
	if (!cb)
		return unsetExecuteActionCb(actionId);
	// Registering the same action again replaces the callback and its user data.
	callbacks_[actionId] = ActionExecutionInfo{cb, userData};
	VOXLA_LOGI("'%s' Action Execution cb has been set", actionId);
	return VOXLA_ERROR_NONE;
}

int ActionRequestImpl::unsetExecuteActionCb(const char *actionId)
{
	callbacks_.erase(actionId);
	VOXLA_LOGI("'%s' Action Execution cb has been unset", actionId);
	return VOXLA_ERROR_NONE;
}

// Called for every accepted request and on shutdown. It clears each pointer after releasing it, so
// repeated calls are harmless. The handler's entry is left to the caller.
void ActionRequestImpl::cancel()
{
	if (completionTimer_) {
		ecore_timer_del(completionTimer_);
		completionTimer_ = NULL;
	}
	if (_actionExecutionFireTimer) {
		ecore_timer_del(_actionExecutionFireTimer);
		_actionExecutionFireTimer = NULL;
	}
	if (requestCopy_) {
		bundle_free(requestCopy_);
		requestCopy_ = NULL;
	}
}

void ActionRequestImpl::execute(const std::string &actionId, const ActionExecutionInfo &info, bundle *request)
{
	VOXLA_LOGI("Found execute action Id: %s  Callback: %p", actionId.c_str(), (void *)info.cb);
	if (completionTimer_)
		ecore_timer_del(completionTimer_);
	// Armed before the callback runs, because the callback may complete the action at once and
	// completeActionExecution refuses a result when no timer is running.
	completionTimer_ = ecore_timer_add(VOXLA_COMPLETION_TIMEOUT, _completeActionExecutionCheckCb, this);
	voxla_handler_h handler = VoxlaCommonData::getInstance()->allocateHandler(actionId);
	// The bundle is lent for the duration of the call; a callback that needs it later must
	// duplicate it, as the late path frees its copy right afterwards.
	info.cb(handler, request, info.userData);
}

// Answers the current request with an empty result and the message as status_msg. The bundle
// passes to sendResponse, so it is not freed here.
void ActionRequestImpl::sendFailure(const char *message)
{
	bundle *b = voxla_response_create("result", "", false, message);
	if (!b) {
		VOXLA_LOGE("bundle_create is failed");
		return;
	}
	int r = VoxlaImpl::getInstance()->sendResponse(b);
	VOXLA_LOGI("send reponse result: %d", r);
}

// Copies one key for the late path. Arrays are skipped, so a callback that registers late does not
// see them, while one registered in time gets the original bundle. Byte values keep their size;
// other values are copied as strings.
static void _bundleDataCb(const char *key, const int type, const bundle_keyval_t *kv, void *data)
{
	bundle *copy = static_cast<bundle *>(data);
	bundle_keyval_t *k = const_cast<bundle_keyval_t *>(kv);
	if (bundle_keyval_type_is_array(k)) {
		VOXLA_LOGD("key value is array type");
		return;
	}
	void *val = NULL;
	size_t size = 0;
	if (bundle_keyval_get_basic_val(k, &val, &size) != BUNDLE_ERROR_NONE)
		return;
	if (type == BUNDLE_TYPE_BYTE)
		bundle_add_byte(copy, key, val, size);
	else
		bundle_add_str(copy, key, static_cast<const char *>(val));
}

// Starts an action. With a callback registered it runs before this returns; otherwise the request
// is copied, since it has to outlast this call, and the fire timer looks for a registration.
void ActionRequestImpl::receiveRequest(const std::string &sender, const std::string &actionId, bundle *request)
{
	if (requestCopy_) {
		bundle_free(requestCopy_);
		requestCopy_ = NULL;
	}
	// Must come before the callback, as a completion made inside it is refused while the client id
	// is empty.
	VoxlaCommonData::getInstance()->setClientAppId(sender);
	auto it = callbacks_.find(actionId);
	if (it != callbacks_.end()) {
		// Copied because the callback may unregister or replace itself, which would change or
		// destroy the map entry during the call.
		ActionExecutionInfo info = it->second;
		execute(actionId, info, request);
		return;
	}
	VOXLA_LOGI("There is no matching action execution callback, waiting for sometime to see if reg can happen");
	requestCopy_ = bundle_create();
	if (!requestCopy_) {
		VOXLA_LOGE("bundle_create is failed");
		return;
	}
	bundle_foreach(request, _bundleDataCb, requestCopy_);
	// Each waiting request gets its full number of look-ups, whatever the previous one used.
	retryCount_ = 0;
	_actionExecutionFireTimer = ecore_timer_add(VOXLA_FIRE_PERIOD, _actionExecutionFireCb, this);
}

// One tick of the wait for a late registration. It renews itself while look-ups remain, and ends
// by running the callback or by sending a failure.
Eina_Bool ActionRequestImpl::_actionExecutionFireCb(void *data)
{
	ActionRequestImpl *self = static_cast<ActionRequestImpl *>(data);
	if (!self->requestCopy_ || !self->_actionExecutionFireTimer ||
	    VoxlaCommonData::getInstance()->clientAppId().empty()) {
		if (!self->requestCopy_)
			VOXLA_LOGE("ActionRequest bundle data is null");
		else if (!self->_actionExecutionFireTimer)
			VOXLA_LOGE("ActionRequest _actionExecutionFireTimer is null");
		else
			VOXLA_LOGE("Voxla Client app id is null");
		// Returning ECORE_CALLBACK_CANCEL makes Ecore delete the timer, so the pointer has to go
		// or cancel() would delete it a second time.
		self->_actionExecutionFireTimer = NULL;
		return ECORE_CALLBACK_CANCEL;
	}
	// The count is compared before it is raised: ticks one to five see 0 to 4 and look up the
	// callback, tick six sees 5 and falls through to the failure.
	if (self->retryCount_++ < VOXLA_FIRE_TRIES) {
		char *actionId = NULL;
		bundle_get_str(self->requestCopy_, "actionId", &actionId);
		auto it = actionId ? self->callbacks_.find(actionId) : self->callbacks_.end();
		if (it == self->callbacks_.end())
			return ECORE_CALLBACK_RENEW;
		// The timer and the copy are detached before the callback runs. If the callback shuts the
		// library down, cancel() then finds nothing to free and the bundle stays valid until the
		// call returns.
		self->_actionExecutionFireTimer = NULL;
		bundle *copy = self->requestCopy_;
		self->requestCopy_ = NULL;
		ActionExecutionInfo info = it->second;
		self->execute(actionId, info, copy);
		// Freed after execute(), because both the callback's bundle and the actionId pointer
		// belong to this copy.
		bundle_free(copy);
		return ECORE_CALLBACK_CANCEL;
	}
	VOXLA_LOGE("There is no matching action execution callback.");
	self->_actionExecutionFireTimer = NULL;
	self->sendFailure("Action Execution callback not registered");
	bundle_free(self->requestCopy_);
	self->requestCopy_ = NULL;
	return ECORE_CALLBACK_CANCEL;
}

// Fires once when no result came in time. It sends the failure and then kills the handler, so a
// late completion finds no entry.
Eina_Bool ActionRequestImpl::_completeActionExecutionCheckCb(void *data)
{
	ActionRequestImpl *self = static_cast<ActionRequestImpl *>(data);
	if (!self->completionTimer_)
		return ECORE_CALLBACK_CANCEL;
	self->completionTimer_ = NULL;
	VOXLA_LOGE("action execution timed out. Failed to execute action.");
	self->sendFailure("Action execution request timed out");
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	// The id allocated last is the one that timed out: the timer is started together with its
	// handler, and a newer request would have cancelled it.
	common->erase(common->counter());
	return ECORE_CALLBACK_CANCEL;
}

// Sends the result if the handler still belongs to the current request. Afterwards the entry is
// erased, so a second completion returns VOXLA_ERROR_NONE without sending anything.
int ActionRequestImpl::completeActionExecution(voxla_handler_h handler, const char *result)
{
	if (!handler)
		return VOXLA_ERROR_INVALID_PARAMETER;
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	int id = *handler;
	uint64_t requestId = 0;
	int refused;
	if (!_voxla_completion_entry(common, id, &requestId, &refused))
		return refused;
	int ret = VOXLA_ERROR_NONE;
	// The response is stamped with the current request id, not the handler's, so an older
	// handler's result must not be sent: it would answer the wrong request.
	if (requestId == common->requestId()) {
		if (!completionTimer_) {
			VOXLA_LOGE("Action Execution result recieved after timeout, discarding");
			return VOXLA_ERROR_INVALID_STATE;
		}
		// Stopped before the response is built, so the time-out cannot send a second answer for
		// the same request.
		ecore_timer_del(completionTimer_);
		completionTimer_ = NULL;
		bundle *b = voxla_response_create("result", result, true, NULL);
		if (!b) {
			VOXLA_LOGE("bundle_create is failed");
			return VOXLA_ERROR_OUT_OF_MEMORY;
		}
		VOXLA_LOGI("_voxlaClientAppId : %s", common->clientAppId().c_str());
		VOXLA_LOGI("Action result Request Id: %d", id);
		ret = VoxlaImpl::getInstance()->sendResponse(b);
		VOXLA_LOGI("Response success");
	} else {
		VOXLA_LOGI("Discarding response recieved for old requestId %llu", (unsigned long long)requestId);
	}
	common->erase(id);
	return ret;
}

/* ---- app-state requests -------------------------------------------------------- */

int StateRequestImpl::deinitialize()
{
	// The timer is left to cancel(), which VoxlaImpl::deinitialize() calls right after this.
	return VOXLA_ERROR_NONE;
}

int StateRequestImpl::setAppStateRequestCb(voxla_app_state_request_cb cb, void *userData)
{
	if (!cb)
		return unsetAppStateRequestCb();
	// An existing record is reused, so replacing the callback needs no allocation and cannot fail.
	if (!info_) {
		info_.reset(new (std::nothrow) StateRequestInfo());
		if (!info_) {
			VOXLA_LOGE("StateRequestInfo is null");
			return VOXLA_ERROR_OUT_OF_MEMORY;
		}
	}
	info_->cb = cb;
	info_->userData = userData;
	VOXLA_LOGI("App State Request cb has been set");
	return VOXLA_ERROR_NONE;
}

int StateRequestImpl::unsetAppStateRequestCb()
{
	// A request already handed to the app can still be completed, because the completion does not
	// use info_.
	info_.reset();
	VOXLA_LOGI("App State Request Cb has been unset");
	return VOXLA_ERROR_NONE;
}

void StateRequestImpl::cancel()
{
	if (completionTimer_) {
		ecore_timer_del(completionTimer_);
		completionTimer_ = NULL;
	}
}

// Hands the request to the app's callback, or answers with a failure at once when there is none.
void StateRequestImpl::receiveRequest(const std::string &sender, const std::string &actionId)
{
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	common->setClientAppId(sender);
	if (!info_ || !info_->cb) {
		VOXLA_LOGE("There is no app state request callback.");
		bundle *b = voxla_response_create("appContext", "", false, "App state request callback not registered");
		if (!b) {
			VOXLA_LOGE("Bundle create failed");
			return;
		}
		int r = VoxlaImpl::getInstance()->sendResponse(b);
		VOXLA_LOGI("message_port_send_message status: %d", r);
		return;
	}
	// No old timer can be overwritten, as executeRequest cancels this class before the dispatch.
	// It is started before the callback so that a completion made inside it is accepted.
	completionTimer_ = ecore_timer_add(VOXLA_COMPLETION_TIMEOUT, _appStateRequestCompleteCheckCb, this);
	voxla_handler_h handler = common->allocateHandler(actionId);
	// The function and its data are read before the call, so the callback may unregister itself.
	info_->cb(handler, info_->userData);
}

// Same scheme as the action time-out: clear the timer pointer, send the failure, then erase the
// handler allocated last.
Eina_Bool StateRequestImpl::_appStateRequestCompleteCheckCb(void *data)
{
	StateRequestImpl *self = static_cast<StateRequestImpl *>(data);
	if (!self->completionTimer_)
		return ECORE_CALLBACK_CANCEL;
	self->completionTimer_ = NULL;
	VOXLA_LOGE("App state request execution timed out. Failed to execute action.");
	bundle *b = voxla_response_create("appContext", "", false, "App state request execution timed out");
	if (b) {
		int r = VoxlaImpl::getInstance()->sendResponse(b);
		VOXLA_LOGI("send reponse result: %d", r);
	}
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	common->erase(common->counter());
	return ECORE_CALLBACK_CANCEL;
}

// Differs from the action side after a success: the entry is kept, so a second completion gets as
// far as the timer check and returns VOXLA_ERROR_INVALID_STATE.
int StateRequestImpl::completeAppStateRequest(voxla_handler_h handler, const char *context)
{
	if (!handler) {
		VOXLA_LOGE("StateRequestInfo is null");
		return VOXLA_ERROR_INVALID_PARAMETER;
	}
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	int id = *handler;
	uint64_t requestId = 0;
	int refused;
	if (!_voxla_completion_entry(common, id, &requestId, &refused))
		return refused;
	// A result for an older request is dropped and reported as success, since the response would
	// carry the newer request's id.
	if (requestId != common->requestId())
		return VOXLA_ERROR_NONE;
	if (!completionTimer_) {
		VOXLA_LOGE("App State result recieved after timeout, discarding");
		return VOXLA_ERROR_INVALID_STATE;
	}
	ecore_timer_del(completionTimer_);
	// Cleared together with the deletion; this NULL is what turns down a second completion.
	completionTimer_ = NULL;
	VOXLA_LOGI("App result:");
	bundle *b = voxla_response_create("appContext", context, true, NULL);
	if (!b) {
		VOXLA_LOGE("bundle_create is failed");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	VOXLA_LOGI("_voxlaClientAppId : %s", common->clientAppId().c_str());
	VOXLA_LOGI("App Context Request Id:%d", id);
	int r = VoxlaImpl::getInstance()->sendResponse(b);
	VOXLA_LOGI("[VoxlaClient <- App] send result: %d", r);
	/* The entry stays: a second completion finds the timer gone. */
	return r;
}
