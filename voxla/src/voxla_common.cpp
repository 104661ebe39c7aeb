/*
 * Keeps the request state that the action and app-state paths share and builds the response
 * bundles. Each received request stores its id here; allocateHandler pairs that id with an action
 * in a ring of handler slots, and lookup gives the pair back at completion. voxla_response_create
 * stamps the current id on the response, so callers compare ids before answering.
 */
#include "voxla_private.h"

#include <bundle.h>

void VoxlaCommonData::reset()
{
	requestId_ = VOXLA_NO_REQUEST;
	counter_ = 1;
	for (int i = 0; i < VOXLA_HANDLER_POOL; i++)
		pool_[i] = i;
}

void VoxlaCommonData::deinitialize()
{
	requestId_ = VOXLA_NO_REQUEST;
	counter_ = 0;
}

voxla_handler_h VoxlaCommonData::allocateHandler(const std::string &actionId)
{
	// Ids run from 0 to 99 and wrap: after reset() sets counter_ to 1 the first id is 2, and 99 is
	// followed by 0.
	int id = (counter_ + 1) % VOXLA_HANDLER_POOL;
	counter_ = id;
	handlers_.erase(id);
	handlers_[id] = std::make_pair(actionId, requestId_);
	return &pool_[id];
}

bool VoxlaCommonData::lookup(int id, std::string *actionId, uint64_t *requestId) const
{
	auto it = handlers_.find(id);
	if (it == handlers_.end())
		return false;
	if (actionId)
		*actionId = it->second.first;
	if (requestId)
		*requestId = it->second.second;
	return true;
}

bundle *voxla_response_create(const char *key, const char *value, bool success, const char *failure)
{
	bundle *b = bundle_create();
	if (!b)
		return NULL;
	if (success) {
		bundle_add_str(b, "status_code", "ACTION_EXECUTION_SUCCESS");
		bundle_add_str(b, key, value);
	} else {
		bundle_add_str(b, key, "");
		bundle_add_str(b, "status_code", "ACTION_EXECUTION_FAILURE");
		bundle_add_str(b, "status_msg", failure);
	}
	/* The request id goes back byte for byte as it came. */
	uint64_t id = VoxlaCommonData::getInstance()->requestId();
	bundle_add_byte(b, "requestId", &id, sizeof(id));
	return b;
}
