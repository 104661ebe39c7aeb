/* The library's singletons: the shared state, the two request classes,
 * the endpoint and the façade. All run on the main loop without locks;
 * only their creation is guarded. */
#ifndef VOXLA_PRIVATE_H
#define VOXLA_PRIVATE_H

#include "voxla.h"

#include <Ecore.h>
#include <dlog.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include <map>
#include <memory>
#include <string>
#include <utility>

#define VOXLA_TAG "VOXLA-APPSDK"
#define VOXLA_VERSION_TEXT "v1.0-beta.2.2: "
/* Strips the directories from __FILE__, so "src/a.cpp" is logged as "a.cpp"; a path without a
   slash is used whole. */
#define VOXLA_FILE (strrchr(__FILE__, '/') ? strrchr(__FILE__, '/') + 1 : __FILE__)
/* The prefix is joined to fmt by literal concatenation, so fmt must be a string literal. The ##
   drops the comma when there are no further arguments. */
#define VOXLA_LOG(prio, fmt, ...)                                                                \
	dlog_print(prio, VOXLA_TAG, VOXLA_VERSION_TEXT "%s %d %s(): " fmt, VOXLA_FILE, __LINE__, __func__, \
		   ##__VA_ARGS__)
#define VOXLA_LOGD(fmt, ...) VOXLA_LOG(DLOG_DEBUG, fmt, ##__VA_ARGS__)
#define VOXLA_LOGI(fmt, ...) VOXLA_LOG(DLOG_INFO, fmt, ##__VA_ARGS__)
#define VOXLA_LOGE(fmt, ...) VOXLA_LOG(DLOG_ERROR, fmt, ##__VA_ARGS__)

#ifndef VOXLA_COMPLETION_TIMEOUT
/* Seconds a request may wait for its result. */
#define VOXLA_COMPLETION_TIMEOUT (0.1 * 300.0)
#endif
#define VOXLA_FIRE_PERIOD 0.02
/* Look-ups made for a late registration, one per period: at about 20, 40, 60, 80 and 100 ms. The
   next tick, at about 120 ms, sends the failure. */
#define VOXLA_FIRE_TRIES 5
/* Number of handler slots. An id comes round again after 100 allocations and then replaces the old
   entry. */
#define VOXLA_HANDLER_POOL 100
/* Value of the current request id while no request has been received; a request that arrives
   without an id gets 0 instead. */
#define VOXLA_NO_REQUEST UINT64_MAX

/* A singleton made once, without throwing; NULL for good when that failed. */
template <typename T>
T *voxla_singleton()
{
	/* Both statics exist once per T, so each class has its own instance and its own guard. */
	static T *instance;
	static pthread_once_t once = PTHREAD_ONCE_INIT;
	/* pthread_once makes concurrent first callers wait for the creation. The lambda captures
	   nothing, which lets it convert to the plain function pointer needed here. The object is not
	   deleted. */
	pthread_once(&once, [] { instance = new (std::nothrow) T(); });
	return instance;
}

/* Shared by both request classes: who sent the current request, its id, and which action and
   request each live handler stands for. */
class VoxlaCommonData {
public:
	static VoxlaCommonData *getInstance() { return voxla_singleton<VoxlaCommonData>(); }
	void reset();
	void deinitialize();
	/* The next handler for (action id, current request id). */
	voxla_handler_h allocateHandler(const std::string &actionId);
	/* false when the id has no entry. */
	bool lookup(int id, std::string *actionId, uint64_t *requestId) const;
	/* Erasing an id without an entry does nothing, so callers need not check first. */
	void erase(int id) { handlers_.erase(id); }
	void eraseAll() { handlers_.clear(); }
	/* The id allocated last. The time-outs and executeRequest erase by it, which works because a
	   new request ends the one before it. */
	int counter() const { return counter_; }
	const std::string &clientAppId() const { return clientAppId_; }
	void setClientAppId(const std::string &id) { clientAppId_ = id; }
	uint64_t requestId() const { return requestId_; }
	void setRequestId(uint64_t id) { requestId_ = id; }

private:
	int counter_ = 0;
	/* After reset() pool_[i] equals i. A handler is a pointer to one of these ints, so its id
	   stays readable after its entry is gone. */
	int pool_[VOXLA_HANDLER_POOL] = {};
	/* Handler id to (action id, request id). A missing entry means that the handler is finished,
	   timed out or superseded. */
	std::map<int, std::pair<std::string, uint64_t>> handlers_;
	/* Sender of the latest dispatched request; completions are refused while it is empty. */
	std::string clientAppId_;
	uint64_t requestId_ = VOXLA_NO_REQUEST;
};

/* The response bundles, keys in the order the assistant expects. */
bundle *voxla_response_create(const char *key, const char *value, bool success, const char *failure);

struct ActionExecutionInfo {
	voxla_action_execution_cb cb;
	void *userData;
};

/* Runs a request's callback at once or, when none is registered yet, keeps a copy of the request
   and polls for a registration. An action then stays open until it is completed, times out or is
   superseded. */
class ActionRequestImpl {
public:
	static ActionRequestImpl *getInstance() { return voxla_singleton<ActionRequestImpl>(); }
	int initialize() { return VOXLA_ERROR_NONE; }
	int deinitialize();
	int setActionExecutionCb(const char *actionId, voxla_action_execution_cb cb, void *userData);
	int unsetExecuteActionCb(const char *actionId);
	void receiveRequest(const std::string &sender, const std::string &actionId, bundle *request);
	int completeActionExecution(voxla_handler_h handler, const char *result);
	/* Stops both timers and frees the waiting copy, without sending a response. */
	void cancel();

private:
	static Eina_Bool _actionExecutionFireCb(void *data);
	static Eina_Bool _completeActionExecutionCheckCb(void *data);
	void execute(const std::string &actionId, const ActionExecutionInfo &info, bundle *request);
	void sendFailure(const char *message);

	int retryCount_ = 0;
	/* Non-NULL exactly while a result is awaited; completeActionExecution takes NULL to mean too
	   late. The timer callback must clear it, as Ecore deletes a timer that returns
	   ECORE_CALLBACK_CANCEL. */
	Ecore_Timer *completionTimer_ = NULL;
	Ecore_Timer *_actionExecutionFireTimer = NULL;
	/* Owned here while the request waits for a registration; NULL otherwise. */
	bundle *requestCopy_ = NULL;
	std::map<std::string, ActionExecutionInfo> callbacks_;
};

struct StateRequestInfo {
	voxla_app_state_request_cb cb;
	void *userData;
};

/* The app-state counterpart: a single callback instead of a map, and no wait for a late
   registration. */
class StateRequestImpl {
public:
	static StateRequestImpl *getInstance() { return voxla_singleton<StateRequestImpl>(); }
	int initialize() { return VOXLA_ERROR_NONE; }
	int deinitialize();
	int setAppStateRequestCb(voxla_app_state_request_cb cb, void *userData);
	int unsetAppStateRequestCb();
	void receiveRequest(const std::string &sender, const std::string &actionId);
	int completeAppStateRequest(voxla_handler_h handler, const char *context);
	void cancel();

private:
	static Eina_Bool _appStateRequestCompleteCheckCb(void *data);
	/* NULL while no callback is registered. */
	std::unique_ptr<StateRequestInfo> info_;
	Ecore_Timer *completionTimer_ = NULL;
};

typedef void (*voxla_ipc_message_cb)(const std::string &sender, bundle *request, void *userData);

namespace voxla {
class messageStub;
}

class VoxlaIPC {
public:
	VoxlaIPC();
	static VoxlaIPC *getInstance() { return voxla_singleton<VoxlaIPC>(); }
	int initialize();
	int deinitialize();
	int setIPCMessageReceivedCallback(voxla_ipc_message_cb cb, void *userData);
	/* Takes b and frees it in every case. */
	int sendResponse(bundle *b);
	static bool getAppSdkVersion(const std::string &appId);

	/* For the services of the endpoint. */
	class ResponseChannel;
	void setChannel(const std::string &appId, std::unique_ptr<ResponseChannel> channel);
	void removeChannel(const std::string &appId);
	void deliver(const std::string &sender, bundle *request);

private:
	std::map<std::string, std::unique_ptr<ResponseChannel>> channels_;
	bool initialized_ = false;
	std::unique_ptr<voxla::messageStub> stub_;
	bool sdkSupported_;
	voxla_ipc_message_cb cb_ = NULL;
	void *cbData_ = NULL;
};

/* The façade. Apart from getActionName, its public calls check initialized_ and pass on to the
   request classes, which send their responses back through sendResponse. */
class VoxlaImpl {
public:
	static VoxlaImpl *getInstance() { return voxla_singleton<VoxlaImpl>(); }
	int initialize();
	int deinitialize();
	static void executeRequest(const std::string &sender, bundle *request, void *userData);
	int setAppStateRequestCb(voxla_app_state_request_cb cb, void *userData);
	int unsetAppStateRequestCb();
	int completeAppStateRequest(voxla_handler_h handler, const char *context);
	int setActionExcutionCb(const char *actionId, voxla_action_execution_cb cb, void *userData);
	int unsetExecuteActionCb(const char *actionId);
	int completeActionExecution(voxla_handler_h handler, const char *result);
	int getActionName(voxla_handler_h handler, char **actionId);
	int sendResponse(bundle *b);

private:
	/* Set after the endpoint is open and its callback is installed; the pointers below may be set
	   while this is still false. */
	bool initialized_ = false;
	StateRequestImpl *state_ = NULL;
	ActionRequestImpl *action_ = NULL;
	VoxlaCommonData *common_ = NULL;
	VoxlaIPC *ipc_ = NULL;
};

#endif
