/* A profile or place answer from the agent, as app-control reply extras:
 * lines "key=value". Every key goes through the profile and the place
 * readers; the lists are then walked, copied and written as an update. */
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "norvale_account_place_private.h"
#include "norvale_account_profile_private.h"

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
	norvale_account_place_list_foreach(places, count_place, &calls);
	_na_place_list_free(places);
	_na_profile_list_free(copy);
	_na_profile_list_free(list);
	return 0;
}
