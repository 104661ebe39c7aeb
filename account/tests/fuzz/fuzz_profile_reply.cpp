/* A profile or place answer from the agent. First byte even: app-control
 * reply extras, lines "key=value", each through the profile and the place
 * readers. Odd: an rpc-port answer parcel holding a ProfileS and a
 * PlaceInfoS. The lists are then walked, copied and written as updates. */
#include <stddef.h>
#include <stdint.h>

#include <string>

#include <rpc_port_internal.h>

#include "AccountSvc_private.h"
#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

/* The parcel code's socket side is not part of this target. */
int _rpc_port_take(rpc_port_h, std::string *)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

int _rpc_port_put(rpc_port_h, const std::string &)
{
	return RPC_PORT_ERROR_IO_ERROR;
}

/* The agent tests of the connection module are not part of this target. */
extern "C" bool is_agent_installed(void)
{
	return true;
}

extern "C" bool is_lower_agent(int)
{
	return false;
}

static bool count_call(int, norvale_account_profile_h, int, void *ud)
{
	++*(int *)ud;
	return true;
}

static bool count_place(norvale_account_place_h, void *ud)
{
	++*(int *)ud;
	return true;
}

static void drop(const char *, const char *, void *)
{
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct norvale_account_profile_list_s *list = _na_profile_list_new();
	struct norvale_account_profile_list_s *copy = _na_profile_list_new();
	struct norvale_account_place_list_s *places = _na_place_list_new();
	std::string text((const char *)data, size);
	size_t pos = 0;
	int calls = 0;

	if (size > 0 && (data[0] & 1)) {
		rpc_port_parcel_h parcel;
		rpc_port_ProfileS_h profile = NULL;
		rpc_port_PlaceInfoS_h info = NULL;

		pos = text.size();
		if (rpc_port_parcel_create_from_raw(&parcel, data + 1, (unsigned int)(size - 1)) == 0) {
			if (_rpc_port_ProfileS_read(parcel, &profile) == 0) {
				GetProfileListFromTidl(list, profile);
				rpc_port_ProfileS_destroy(profile);
			}
			if (_rpc_port_PlaceInfoS_read(parcel, &info) == 0) {
				_na_place_list_from_tidl(places, info);
				rpc_port_PlaceInfoS_destroy(info);
			}
			rpc_port_parcel_destroy(parcel);
		}
	}
	while (pos < text.size()) {
		size_t end = text.find('\n', pos);
		std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		size_t eq = line.find('=');
		std::string key = line.substr(0, eq);
		std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);

		_na_profile_parse_reply_key(list, key.c_str(), value.c_str());
		_na_place_parse_key(places, key.c_str(), value.c_str());
		if (end == std::string::npos)
			break;
		pos = end + 1;
	}
	norvale_account_profile_list_foreach(list, count_call, &calls);
	for (int c = 0; c < NA_PROFILE_CATEGORIES; c++)
		_na_profile_copy_category(list, c, copy);
	norvale_account_profile_list_foreach(copy, count_call, &calls);
	_na_profile_build_update_body(list, drop, NULL);
	{
		struct na_profile_wire wire;

		_na_profile_update_wire(list, &wire);
		_na_profile_wire_clear(&wire);
		_na_profile_privacy_wire(list, &wire);
		_na_profile_wire_clear(&wire);
	}
	norvale_account_place_list_foreach(places, count_place, &calls);
	_na_place_list_free(places);
	_na_profile_list_free(copy);
	_na_profile_list_free(list);
	return 0;
}
