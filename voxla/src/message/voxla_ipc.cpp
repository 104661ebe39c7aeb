/* The endpoint: the rpc-port stub "message" inside the host, one service
 * per connected assistant, the allow list, the SDK-version gate and the
 * response channels by client app id.
 *
 * Wire format (the layer's parcels):
 *   SetCB   int32 2, delegate (int32 id, int32 seq, bool once) -> int32 0, int32 result
 *   UnsetCB int32 3                                            -> int32 0, int32 result
 *   Send    int32 4, bundle request                            (no reply)
 *   a response, on the callback port: int32 1, int32 id, int32 seq, bool once,
 *   string the host's app id, bundle response. */
#include "../voxla_private.h"

#include <app_common.h>
#include <app_info.h>
#include <bundle.h>
#include <rpc_port.h>
#include <rpc_port_parcel.h>
#include <tnhost.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <list>
#include <unordered_set>

#ifndef VOXLA_SDK_VERSION_KEY
// The #ifndef guards let a build supply its own key, list path or default sender without touching
// this source.
#define VOXLA_SDK_VERSION_KEY "http://developer.norvale.com/tizen/metadata/voxla/sdk/version"
#endif
#ifndef VOXLA_ALLOW_LIST_PATH
// Must start with a slash: isPermittedSender passes the path from its second character on to
// tnhost_path and falls back to the whole string.
#define VOXLA_ALLOW_LIST_PATH "/usr/share/voxla/allow_list.dat"
#endif
/* Admitted while the allow list is missing: the platform's own assistant. */
#ifndef VOXLA_DEFAULT_SENDER
#define VOXLA_DEFAULT_SENDER "com.norvale.tizen.voxla"
#endif
#define STUB_TAG "RPC_PORT_STUB"

// These numbers travel on the wire, so a client built against them stops working if one changes.
// METHOD_RESULT heads the direct reply to SetCB and UnsetCB, METHOD_CALLBACK heads a response
// pushed on the callback port.
enum {
	METHOD_RESULT = 0,
	METHOD_CALLBACK = 1,
	METHOD_SET_CB = 2,
	METHOD_UNSET_CB = 3,
	METHOD_SEND = 4,
};

// app_get_id hands over an allocated string, freed here once copied. If it yields nothing the
// result is the empty string.
static std::string _voxla_own_app_id(void)
{
	char *id = NULL;
	app_get_id(&id);
	std::string s = id ? id : "";
	free(id);
	return s;
}

namespace rpc_port {
namespace message {
namespace stub {
namespace message {

class ServiceBase;

// Identity of a delegate: id, sequence number and the once flag. The constructor numbers it
// locally; read() then overwrites all three with what the client sent, so that a response carries
// the values the client knows its delegate by.
class CallbackBase {
public:
	CallbackBase(int id, bool once) : id_(id), seq_(++sequence_), once_(once) {}
	virtual ~CallbackBase() = default;
	void read(rpc_port_parcel_h p)
	{
		// The order of the reads is the wire order, and the parcel must already be past the method
		// number.
		rpc_port_parcel_read_int32(p, &id_);
		rpc_port_parcel_read_int32(p, &seq_);
		rpc_port_parcel_read_bool(p, &once_);
	}

protected:
	int id_;
	int seq_;
	bool once_;

private:
	static std::atomic<int> sequence_;
};

// Static storage starts at zero and the constructor increments first, so the first delegate gets
// sequence number 1.
std::atomic<int> CallbackBase::sequence_;

/* The assistant's response channel: a delegate on its callback port. */
class ResponseCB : public CallbackBase {
public:
	ResponseCB(rpc_port_h port, std::weak_ptr<ServiceBase> service)
		: CallbackBase(1, false), port_(port), service_(std::move(service))
	{
	}
	/* 0, or the exception's name. */
	int Invoke(const std::string &ownAppId, bundle *response, const char **error);

private:
	rpc_port_h port_;
	// Weak because the channel is kept by VoxlaIPC under the app id and can outlive the
	// connection. Once the stub drops the service this expires, and Invoke refuses instead of
	// using the port of a closed connection.
	std::weak_ptr<ServiceBase> service_;
	bool valid_ = true;
};

// One connection as the stub sees it, keyed by instance. The stub works through this interface and
// the Factory, so it needs no knowledge of the class that handles the calls.
class ServiceBase {
public:
	class Factory {
	public:
		virtual ~Factory() = default;
		virtual std::shared_ptr<ServiceBase> CreateService(const std::string &sender,
								   const std::string &instance) = 0;
	};
	ServiceBase(std::string sender, std::string instance)
		: sender_(std::move(sender)), instance_(std::move(instance))
	{
	}
	virtual ~ServiceBase() = default;
	virtual void OnCreate() = 0;
	virtual void OnTerminate() = 0;
	virtual int SetCB(std::unique_ptr<ResponseCB> cb) = 0;
	virtual int UnsetCB() = 0;
	virtual void Send(bundle *request) = 0;
	const std::string &GetSender() const { return sender_; }
	const std::string &GetInstance() const { return instance_; }

private:
	std::string sender_;
	std::string instance_;
};

// Sends one response to the client and leaves ownership of the bundle with the caller. *error is
// written on failure only and points to a string literal, so it must not be freed.
int ResponseCB::Invoke(const std::string &ownAppId, bundle *response, const char **error)
{
	if (!port_ || service_.expired()) {
		*error = "NotConnectedSocketException";
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	// Limits a once delegate to a single response; for other delegates valid_ has no effect.
	if (once_ && !valid_) {
		*error = "InvalidCallbackException";
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create(&p) != RPC_PORT_ERROR_NONE) {
		*error = "NotConnectedSocketException";
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	// The client reads the fields in exactly this order: method, id, sequence, once flag, app id,
	// bundle.
	rpc_port_parcel_write_int32(p, METHOD_CALLBACK);
	rpc_port_parcel_write_int32(p, id_);
	rpc_port_parcel_write_int32(p, seq_);
	rpc_port_parcel_write_bool(p, once_);
	rpc_port_parcel_write_string(p, ownAppId.c_str());
	rpc_port_parcel_write_bundle(p, response);
	int r = rpc_port_parcel_send(p, port_);
	rpc_port_parcel_destroy(p);
	if (r != RPC_PORT_ERROR_NONE) {
		*error = "NotConnectedSocketException";
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	// Reached only after a successful send, so a once delegate whose send failed can be invoked
	// again.
	valid_ = false;
	return VOXLA_ERROR_NONE;
}

} // namespace message
} // namespace stub
} // namespace message
} // namespace rpc_port

using rpc_port::message::stub::message::ResponseCB;
using rpc_port::message::stub::message::ServiceBase;

// Completes the nested type that VoxlaIPC stores by pointer, which keeps the stub's ResponseCB out
// of the class's own interface.
class VoxlaIPC::ResponseChannel {
public:
	explicit ResponseChannel(std::unique_ptr<ResponseCB> cb) : cb(std::move(cb)) {}
	std::unique_ptr<ResponseCB> cb;
};

namespace voxla {

// Checks the sender on SetCB, UnsetCB and Send before anything reaches VoxlaIPC. The channel is
// stored under the sender's app id, not the instance, so two connections of one app share a single
// channel.
class messageService : public ServiceBase {
public:
	class Factory : public ServiceBase::Factory {
	public:
		std::shared_ptr<ServiceBase> CreateService(const std::string &sender,
							   const std::string &instance) override
		{
			VOXLA_LOGI("Call stub CreateService Sender:%s", sender.c_str());
			return std::make_shared<messageService>(sender, instance);
		}
	};
	messageService(std::string sender, std::string instance) : ServiceBase(std::move(sender), std::move(instance)) {}
	void OnCreate() override { VOXLA_LOGI("Call stub OnCreate"); }
	void OnTerminate() override { VOXLA_LOGI("Call stub OnTerminate"); }

	// The returned number goes back to the client as the result of the call. On -1 the delegate is
	// destroyed with the argument; on 0 it belongs to VoxlaIPC and replaces any earlier one of
	// this sender.
	int SetCB(std::unique_ptr<ResponseCB> cb) override
	{
		VOXLA_LOGI("Call stub SetCB");
		VoxlaIPC *ipc = permittedIpc();
		if (!ipc)
			return -1;
		ipc->setChannel(GetSender(), std::unique_ptr<VoxlaIPC::ResponseChannel>(
						     new VoxlaIPC::ResponseChannel(std::move(cb))));
		return 0;
	}

	int UnsetCB() override
	{
		VOXLA_LOGI("Call stub UnsetCB");
		VoxlaIPC *ipc = permittedIpc();
		if (!ipc)
			return -1;
		ipc->removeChannel(GetSender());
		return 0;
	}

	// The method has no reply on the wire, so a refused request shows up in the log and nowhere
	// else. The request stays the caller's and is freed after this returns.
	void Send(bundle *request) override
	{
		VOXLA_LOGI("Call stub Send");
		if (!isPermittedSender()) {
			VOXLA_LOGE("source app is not allowed to send app sdk requests");
			return;
		}
		VOXLA_LOGI("Call stub Sender %s", GetSender().c_str());
		VoxlaIPC *ipc = VoxlaIPC::getInstance();
		if (!ipc) {
			VOXLA_LOGE("VoxlaIPC instance is null");
			return;
		}
		ipc->deliver(GetSender(), request);
	}

private:
	/* The endpoint for a channel change of an admitted sender, or NULL. */
	VoxlaIPC *permittedIpc()
	{
		if (!isPermittedSender())
			return NULL;
		VoxlaIPC *ipc = VoxlaIPC::getInstance();
		if (!ipc)
			VOXLA_LOGE("VoxlaIPC instance is null");
		return ipc;
	}

	/* The sender is the app id the platform layer checked for the
	 * connection. Without an allow list only the platform's own assistant
	 * is admitted. */
	bool isPermittedSender()
	{
		// The set is filled on first use and kept for the life of this connection, so a changed
		// list applies to clients that connect later. While the file cannot be opened the set
		// stays empty and the next call tries again.
		if (allowed_.empty()) {
			/* The host layer keeps the platform's files under its root. */
			char *mapped = tnhost_path(VOXLA_ALLOW_LIST_PATH + 1);
			std::string path = mapped ? mapped : VOXLA_ALLOW_LIST_PATH;
			free(mapped);
			VOXLA_LOGI("res_path : %s", path.c_str());
			std::ifstream in(path);
			if (!in) {
				VOXLA_LOGI("allow_list.dat file not present, allowing only %s", VOXLA_DEFAULT_SENDER);
				if (GetSender() == VOXLA_DEFAULT_SENDER)
					return true;
				VOXLA_LOGE("%s is not permitted app id", GetSender().c_str());
				return false;
			}
			std::string line;
			// Lines are taken whole: an id matches only if its line holds nothing else, not even a
			// trailing space.
			while (std::getline(in, line))
				allowed_.insert(line);
		}
		if (allowed_.count(GetSender()))
			return true;
		VOXLA_LOGE("%s is not permitted app id", GetSender().c_str());
		return false;
	}

	std::unordered_set<std::string> allowed_;
};

/* The stub object: the platform stub, the factory and the live services. */
class messageStub {
public:
	explicit messageStub(std::shared_ptr<ServiceBase::Factory> factory) : factory_(std::move(factory)) {}
	~messageStub()
	{
		// Services are told to terminate while the stub handle still exists. The handle goes last,
		// and is NULL if its creation failed.
		for (auto &s : services_)
			s->OnTerminate();
		services_.clear();
		if (stub_)
			rpc_port_stub_destroy(stub_);
	}
	/* 0, or the invalid-I/O error. */
	int Listen()
	{
		if (rpc_port_stub_create(&stub_, "message") != RPC_PORT_ERROR_NONE) {
			dlog_print(DLOG_ERROR, STUB_TAG, "Failed to create stub handle");
			return VOXLA_ERROR_OPERATION_FAILED;
		}
		// Registered before listening, so that the first connection already finds its handlers.
		// They receive this object's address, which must therefore stay the same until the stub is
		// destroyed.
		rpc_port_stub_add_connected_event_cb(stub_, _connected, this);
		rpc_port_stub_add_disconnected_event_cb(stub_, _disconnected, this);
		rpc_port_stub_add_received_event_cb(stub_, _received, this);
		int r = rpc_port_stub_listen(stub_);
		if (r != RPC_PORT_ERROR_NONE) {
			dlog_print(DLOG_ERROR, STUB_TAG, "Failed to listen stub");
			if (r == RPC_PORT_ERROR_INVALID_PARAMETER || r == RPC_PORT_ERROR_IO_ERROR)
				return VOXLA_ERROR_OPERATION_FAILED;
		}
		return VOXLA_ERROR_NONE;
	}

private:
	// Looks up by instance, since one sender may hold several connections. NULL when the instance
	// is unknown.
	std::shared_ptr<ServiceBase> find(const char *instance)
	{
		for (auto &s : services_)
			if (s->GetInstance() == instance)
				return s;
		return NULL;
	}

	static void _connected(const char *sender, const char *instance, void *data)
	{
		messageStub *self = static_cast<messageStub *>(data);
		std::shared_ptr<ServiceBase> s = self->factory_->CreateService(sender, instance);
		s->OnCreate();
		self->services_.push_back(s);
	}

	static void _disconnected(const char *, const char *instance, void *data)
	{
		messageStub *self = static_cast<messageStub *>(data);
		// The local pointer keeps the service alive through OnTerminate and the removal. After
		// that the weak reference in its ResponseCB expires.
		std::shared_ptr<ServiceBase> s = self->find(instance);
		if (!s)
			return;
		s->OnTerminate();
		self->services_.remove(s);
	}

	// Answers a synchronous call on the port it came in on. If no parcel can be created, no reply
	// is sent.
	static void _reply(rpc_port_h port, int value)
	{
		rpc_port_parcel_h p;
		if (rpc_port_parcel_create(&p) != RPC_PORT_ERROR_NONE)
			return;
		rpc_port_parcel_write_int32(p, METHOD_RESULT);
		rpc_port_parcel_write_int32(p, value);
		rpc_port_parcel_send(p, port);
		rpc_port_parcel_destroy(p);
	}

	static int _received(const char *, const char *instance, rpc_port_h port, void *data)
	{
		messageStub *self = static_cast<messageStub *>(data);
		std::shared_ptr<ServiceBase> s = self->find(instance);
		if (!s) {
			dlog_print(DLOG_ERROR, STUB_TAG, "Failed to find $$ context(%s)", instance);
			return -1;
		}
		// A failed lookup does not stop the call: the port stays NULL, and a channel made from it
		// reports NotConnectedSocketException when it is invoked.
		rpc_port_h callback_port = NULL;
		if (rpc_port_stub_get_port(self->stub_, RPC_PORT_PORT_CALLBACK, instance, &callback_port) !=
		    RPC_PORT_ERROR_NONE)
			dlog_print(DLOG_ERROR, STUB_TAG, "Failed to get callback port");
		rpc_port_parcel_h p;
		if (rpc_port_parcel_create_from_port(&p, port) != RPC_PORT_ERROR_NONE) {
			dlog_print(DLOG_ERROR, STUB_TAG, "Failed to create parcel from port");
			return -1;
		}
		// -1 matches no method, so if the read leaves it untouched the switch ends in the default
		// branch.
		int method = -1;
		int ret = 0;
		rpc_port_parcel_read_int32(p, &method);
		switch (method) {
		case METHOD_SET_CB: {
			std::unique_ptr<ResponseCB> cb(new ResponseCB(callback_port, s));
			// Replaces the constructor's provisional id and sequence with the client's own, which
			// the later response has to carry.
			cb->read(p);
			_reply(port, s->SetCB(std::move(cb)));
			break;
		}
		case METHOD_UNSET_CB:
			_reply(port, s->UnsetCB());
			break;
		case METHOD_SEND: {
			bundle *request = NULL;
			if (rpc_port_parcel_read_bundle(p, &request) != RPC_PORT_ERROR_NONE) {
				dlog_print(DLOG_ERROR, STUB_TAG, "Bad request bundle from %s: dropped", s->GetSender().c_str());
			} else {
				// The service works on a copy that lives for this call only; a receiver that needs
				// the request afterwards must duplicate it.
				bundle *dup = bundle_dup(request);
				s->Send(dup);
				bundle_free(dup);
			}
			bundle_free(request);
			break;
		}
		default:
			dlog_print(DLOG_ERROR, STUB_TAG, "Unknown command(%d)", method);
			ret = -1;
			break;
		}
		rpc_port_parcel_destroy(p);
		return ret;
	}

	rpc_port_stub_h stub_ = NULL;
	std::shared_ptr<ServiceBase::Factory> factory_;
	std::list<std::shared_ptr<ServiceBase>> services_;
};

} // namespace voxla

/* ---- VoxlaIPC ------------------------------------------------------------------ */

static bool _voxla_metadata_cb(const char *key, const char *value, void *data)
{
	VOXLA_LOGD("metadata_key[%s] metadata_value[%s]", key, value);
	if (strcmp(key, VOXLA_SDK_VERSION_KEY) == 0)
		*static_cast<std::string *>(data) = value ? value : "";
	// True asks for the next entry, so the walk covers all the metadata even after a match.
	return true;
}

// Tells whether the app's declared SDK version supports this endpoint. A failed lookup counts as
// supported; an app without the key does not.
bool VoxlaIPC::getAppSdkVersion(const std::string &appId)
{
	VOXLA_LOGI("AppId = %s", appId.c_str());
	app_info_h info = NULL;
	int r = app_info_create(appId.c_str(), &info);
	if (r != APP_MANAGER_ERROR_NONE) {
		VOXLA_LOGE("app_info_create failed ERROR[%d]", r);
		return true;
	}
	std::string version;
	bool found = false;
	// A marker that stands for "key not seen", so that an absent key differs from an empty value.
	// Without the key the result is false; an empty value gives true, as does "1.1", while
	// "1.0-alpha2" contains the excluded text and gives false.
	std::string value = "\x01";
	r = app_info_foreach_metadata(info, _voxla_metadata_cb, &value);
	app_info_destroy(info);
	if (r != APP_MANAGER_ERROR_NONE) {
		VOXLA_LOGE("app_info_foreach_metadata failed ERROR[%d]", r);
		return true;
	}
	found = value != "\x01";
	version = found ? value : "";
	VOXLA_LOGI("AppSdkVersion %s", version.c_str());
	return found && version.find("1.0-alpha") == std::string::npos;
}

// The version is looked up once, here; each later initialize() relies on the stored answer.
VoxlaIPC::VoxlaIPC()
{
	sdkSupported_ = getAppSdkVersion(_voxla_own_app_id());
}

int VoxlaIPC::initialize()
{
	if (initialized_) {
		VOXLA_LOGE("VoxlaIPC has been already initialized");
		return VOXLA_ERROR_NONE;
	}
	if (!sdkSupported_) {
		VOXLA_LOGE("App SDK Voxla Init Failed. App SDK version doesn't support TIDL.");
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	std::unique_ptr<voxla::messageStub> stub(new (std::nothrow) voxla::messageStub(
		std::make_shared<voxla::messageService::Factory>()));
	if (!stub) {
		VOXLA_LOGE("message is failed");
		return VOXLA_ERROR_OUT_OF_MEMORY;
	}
	// On failure the local pointer destroys the half-built stub and no member has changed, so
	// initialize() can be called again.
	if (stub->Listen() != VOXLA_ERROR_NONE) {
		VOXLA_LOGE("Listen error: InvalidIOException");
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	// Moves the pointer, not the object, so the address given to the platform callbacks stays
	// valid.
	stub_ = std::move(stub);
	initialized_ = true;
	VOXLA_LOGI("App SDK VoxlaIPC is initialized");
	return VOXLA_ERROR_NONE;
}

// Drops the channels first, then the stub, whose destructor terminates the remaining services. The
// message callback is kept, so it still applies after another initialize().
int VoxlaIPC::deinitialize()
{
	if (!initialized_) {
		VOXLA_LOGI("VoxlaIPC is not initialized. Please initialize at first.");
		return VOXLA_ERROR_NONE;
	}
	channels_.clear();
	initialized_ = false;
	stub_.reset();
	VOXLA_LOGI("VoxlaIPC is deinitialized");
	return VOXLA_ERROR_NONE;
}

int VoxlaIPC::setIPCMessageReceivedCallback(voxla_ipc_message_cb cb, void *userData)
{
	if (!cb) {
		VOXLA_LOGE("Callback null.");
		return VOXLA_ERROR_INVALID_PARAMETER;
	}
	cb_ = cb;
	cbData_ = userData;
	return VOXLA_ERROR_NONE;
}

// An earlier channel of the same app id is destroyed by the assignment.
void VoxlaIPC::setChannel(const std::string &appId, std::unique_ptr<ResponseChannel> channel)
{
	channels_[appId] = std::move(channel);
}

void VoxlaIPC::removeChannel(const std::string &appId)
{
	channels_.erase(appId);
}

// Hands the request on without taking ownership. With no callback registered it is dropped
// silently.
void VoxlaIPC::deliver(const std::string &sender, bundle *request)
{
	if (cb_)
		cb_(sender, request, cbData_);
}

// Takes ownership of b and frees it on every path, so the caller must not use it afterwards. The
// receiver is the client app id held in VoxlaCommonData: an empty one gives INVALID_STATE, one
// without a channel OPERATION_FAILED.
int VoxlaIPC::sendResponse(bundle *b)
{
	VoxlaCommonData *common = VoxlaCommonData::getInstance();
	if (!common || common->clientAppId().empty()) {
		VOXLA_LOGE("Voxla Client is not connected");
		bundle_free(b);
		return VOXLA_ERROR_INVALID_STATE;
	}
	std::string own = _voxla_own_app_id();
	VOXLA_LOGI("App Id %s", own.c_str());
	auto it = channels_.find(common->clientAppId());
	if (it == channels_.end()) {
		VOXLA_LOGE("response error: InvalidCallbackException");
		bundle_free(b);
		return VOXLA_ERROR_OPERATION_FAILED;
	}
	const char *error = NULL;
	int r = it->second->cb->Invoke(own, b, &error);
	if (r != VOXLA_ERROR_NONE)
		VOXLA_LOGE("response error: %s", error);
	bundle_free(b);
	return r;
}
