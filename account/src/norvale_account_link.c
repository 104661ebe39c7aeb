/* The profile link's allocation: the profile module defines these over
 * its list; until then no handle ever holds a link. */
#include "norvale_account_private.h"

#include <stddef.h>

__attribute__((weak)) na_profile_list_h __norvale_account_link_create(void)
{
	NA_LOGE("(list == NULL)");
	return NULL;
}

__attribute__((weak)) void __norvale_account_list_destroy(na_profile_list_h link)
{
	if (!link)
		NA_LOGE("profile_link in NULL");
}
