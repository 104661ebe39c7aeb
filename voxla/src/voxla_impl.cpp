/* The façade behind the exported functions, and the dispatch of a
 * received request. */
#include "voxla_private.h"

#include <bundle.h>
#include <stdlib.h>

// Returns from the enclosing method, so it fits only methods that return int and can see
// initialized_. The do/while makes it a single statement.
#define VOXLA_NOT_INITIALIZED()                                   \
	do {                                                      \
		if (!initialized_) {                              \
			VOXLA_LOGE("Voxla is not initialized");   \
			return VOXLA_ERROR_INVALID_STATE;         \
		}                                                 \
	} while (0)

// A repeated call succeeds without touching anything. A failure on the way leaves initialized_
// false, so the next call runs through all the steps again.
int VoxlaImpl::initialize()
{
	if (initialized_) {
		VOXLA_LOGE("VoxlaImpl has been already initialized");
		return VOXLA_ERROR_NONE;
	}
	if (!(common_ = VoxlaCommonData::getInstance())) {
		VOXLA_LOGE("VoxlaCommonData instance is null");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	if (!(state_ = StateRequestImpl::getInstance())) {
		VOXLA_LOGE("StateRequestImpl instance is null");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	if (!(action_ = ActionRequestImpl::getInstance())) {
		VOXLA_LOGE("ActionRequestImpl instance is null");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	if (!(ipc_ = VoxlaIPC::getInstance())) {
		VOXLA_LOGE("VoxlaIPC instance is null");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	int r = ipc_->initialize();
	if (r != VOXLA_ERROR_NONE)
		return r;
	// The singleton pointers are set before this, because executeRequest uses common_, state_ and
	// action_ through the pointer passed here.
	r = ipc_->setIPCMessageReceivedCallback(executeRequest, this);
	if (r != VOXLA_ERROR_NONE)
		return r;
	initialized_ = true;
	// Restarts the handler numbering, so the first handler after each successful initialization
	// has id 2.
	common_->reset();
	action_->initialize();
	state_->initialize();
	VOXLA_LOGI("App SDK VoxlaImpl is initialized");
	return VOXLA_ERROR_NONE;
}

int VoxlaImpl::deinitialize()
{
	if (!initialized_) {
		VOXLA_LOGI("VoxlaImpl is not initialized. Please initialize at first.");
		return VOXLA_ERROR_NONE;
	}
	state_->deinitialize();
	// StateRequestImpl::deinitialize() does not stop the completion timer, so it is cancelled
	// here; the action side cancels its own timers in its deinitialize().
	state_->cancel();
	action_->deinitialize();
	common_->deinitialize();
	ipc_->deinitialize();
	initialized_ = false;
	VOXLA_LOGI("VoxlaImpl is deinitialized");
	return VOXLA_ERROR_NONE;
}

// Entry point for a received request. It validates first, then makes the request the current one,
// stops whatever the previous request still had running, and dispatches by action id. At most one
// request is therefore live at a time.
void VoxlaImpl::executeRequest(const std::string &sender, bundle *request, void *userData)
{
	VoxlaImpl *impl = static_cast<VoxlaImpl *>(userData);
	if (!impl) {
		VOXLA_LOGE("VoxlaImpl Pointer is null");
		return;
	}
	char *actionId = NULL, *actionType = NULL, *actionParams = NULL;
	bundle_get_str(request, "actionId", &actionId);
	bundle_get_str(request, "actionType", &actionType);
	bundle_get_str(request, "actionParams", &actionParams);
	/* The request is refused before it supersedes the current one: the
	 * dispatch needs an action id, and the response must carry the
	 * request id exactly as it came. */
	if (!actionId) {
		VOXLA_LOGE("request from %s without actionId dropped", sender.c_str());
		return;
	}
	// A request that has no requestId is still served, with 0 as its id.
	uint64_t requestId = 0;
	void *raw = NULL;
	size_t size = 0;
	if (bundle_get_byte(request, "requestId", &raw, &size) == BUNDLE_ERROR_NONE) {
		// The id must be exactly 8 bytes, since memcpy fills a uint64_t from it; one of 4 bytes,
		// for example, is dropped without a response.
		if (size != sizeof(requestId)) {
			VOXLA_LOGE("request from %s with a requestId of %zu bytes dropped", sender.c_str(), size);
			return;
		}
		memcpy(&requestId, raw, sizeof(requestId));
	}
	// Must precede the dispatch: allocateHandler stores this id with the new handler, and
	// voxla_response_create puts it in the response, even when the callback completes at once.
	impl->common_->setRequestId(requestId);
	// counter() is the id handed out last, so this kills the handler of the superseded request. A
	// later completion with it finds no entry and sends nothing.
	impl->common_->erase(impl->common_->counter());
	// Both sides are cancelled whatever the new request's kind, as an action may supersede an
	// app-state request and the other way round.
	impl->state_->cancel();
	impl->action_->cancel();
	// This id is reserved for the app state: an action callback registered under the same name is
	// not reached from here.
	if (strcmp(actionId, "getAppContext") == 0) {
		VOXLA_LOGI("App State request recieved");
		impl->state_->receiveRequest(sender, actionId);
	} else {
		VOXLA_LOGI("Action Execution request recieved");
		impl->action_->receiveRequest(sender, actionId, request);
	}
}

int VoxlaImpl::setAppStateRequestCb(voxla_app_state_request_cb cb, void *userData)
{
	VOXLA_NOT_INITIALIZED();
	return state_->setAppStateRequestCb(cb, userData);
}

int VoxlaImpl::unsetAppStateRequestCb()
{
	VOXLA_NOT_INITIALIZED();
	return state_->unsetAppStateRequestCb();
}

// A NULL context is sent as the text "null", so the response still carries a string value.
// completeActionExecution treats its result the same way.
int VoxlaImpl::completeAppStateRequest(voxla_handler_h handler, const char *context)
{
	VOXLA_NOT_INITIALIZED();
	return state_->completeAppStateRequest(handler, context ? context : "null");
}

int VoxlaImpl::setActionExcutionCb(const char *actionId, voxla_action_execution_cb cb, void *userData)
{
	VOXLA_NOT_INITIALIZED();
	return action_->setActionExecutionCb(actionId, cb, userData);
}

int VoxlaImpl::unsetExecuteActionCb(const char *actionId)
{
	VOXLA_NOT_INITIALIZED();
	return action_->unsetExecuteActionCb(actionId);
}

int VoxlaImpl::completeActionExecution(voxla_handler_h handler, const char *result)
{
	VOXLA_NOT_INITIALIZED();
	return action_->completeActionExecution(handler, result ? result : "null");
}

// On success the caller owns the strdup copy and must free it; on failure *actionId stays NULL.
// The name is available while the handler has its entry, so after a time-out, a superseding
// request or a finished action this fails.
int VoxlaImpl::getActionName(voxla_handler_h handler, char **actionId)
{
	*actionId = NULL;
	if (!initialized_) {
		// Unlike the macro, this path answers VOXLA_ERROR_OPERATION_FAILED, the same result as for
		// an unknown handler.
		VOXLA_LOGE("Voxla is not initialized");
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	std::string name;
	if (!common_->lookup(*handler, &name, NULL)) {
		VOXLA_LOGE("In getActionName, entry not found");
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	VOXLA_LOGI("In getActionName, Requested actionId %s", name.c_str());
	*actionId = strdup(name.c_str());
	return *actionId ? VOXLA_ERROR_NONE : VOXLA_ERROR_OUT_OF_MEMORY;
}

// Takes over b whatever the outcome, so callers must not touch or free it afterwards.
int VoxlaImpl::sendResponse(bundle *b)
{
	if (!ipc_) {
		VOXLA_LOGE("VoxlaIPC instance is null");
		bundle_free(b);
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	return ipc_->sendResponse(b);
}

/* ---- exported functions ------------------------------------------------------------ */

#define VOXLA_IMPL(impl)                                          \
	VoxlaImpl *impl = VoxlaImpl::getInstance();               \
	if (!impl) {                                              \
		VOXLA_LOGE("VoxlaImpl instance is null");         \
		return VOXLA_ERROR_OUT_OF_MEMORY;                 \
	}

extern "C" {

int voxla_initialize(void)
{
	VOXLA_IMPL(impl);
	return impl->initialize();
}

int voxla_deinitialize(void)
{
	VoxlaImpl *impl = VoxlaImpl::getInstance();
	if (!impl) {
		VOXLA_LOGE("VoxlaImpl instance is null. Not initialized");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	return impl->deinitialize();
}

int voxla_set_app_state_request_cb(voxla_app_state_request_cb cb,
									   void *user_data)
{
	VOXLA_IMPL(impl);
	return impl->setAppStateRequestCb(cb, user_data);
}

int voxla_unset_app_state_request_cb(void)
{
	VOXLA_IMPL(impl);
	return impl->unsetAppStateRequestCb();
}

int voxla_complete_app_state_request(voxla_handler_h handler,
									     const char *app_context)
{
	VOXLA_IMPL(impl);
	return impl->completeAppStateRequest(handler, app_context);
}

int voxla_set_action_execution_cb(const char *action_id,
									  voxla_action_execution_cb cb,
									  void *user_data)
{
	// Checked before the instance and its state, so a NULL id gives INVALID_PARAMETER even before
	// initialization. The id becomes a std::string key further down, which must not be built from
	// NULL.
	if (!action_id)
		return VOXLA_ERROR_INVALID_PARAMETER;
	VOXLA_IMPL(impl);
	return impl->setActionExcutionCb(action_id, cb, user_data);
}

int voxla_unset_action_execution_cb(const char *action_id)
{
	if (!action_id)
		return VOXLA_ERROR_INVALID_PARAMETER;
	VOXLA_IMPL(impl);
	return impl->unsetExecuteActionCb(action_id);
}

int voxla_complete_action_execution(voxla_handler_h handler,
									    const char *result)
{
	// A NULL handler is not caught here but in ActionRequestImpl, after the initialization check,
	// so an uninitialized library answers INVALID_STATE first.
	VOXLA_IMPL(impl);
	return impl->completeActionExecution(handler, result);
}

int voxla_get_action_name(voxla_handler_h handler, char **action_id)
{
	if (!action_id || !handler) {
		VOXLA_LOGE("action_id is null");
		// The output is cleared even when the handler is what is missing, so a caller that ignores
		// the result does not read a stale pointer.
		if (action_id)
			*action_id = NULL;
		return VOXLA_ERROR_INVALID_PARAMETER;
	}
	VOXLA_IMPL(impl);
	return impl->getActionName(handler, action_id);
}

} // extern "C"
