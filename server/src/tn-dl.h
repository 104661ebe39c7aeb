/* Libraries the service loads when first used rather than with the
 * program (libcurl, libcrypto): opening one and resolving its calls, each
 * failure logged. Any thread. */
#ifndef TN_DL_H
#define TN_DL_H

#include "tn-server-log.h"

#include <dlfcn.h>

/* The library by its binary interface name, kept local to its users;
 * NULL (logged) when it cannot be loaded. */
static inline void *tn_dl_open(const char *library)
{
	void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
	if (!lib) {
		const char *why = dlerror();
		TNS_LOGE("cannot load %s: %s", library, why ? why : "");
	}
	return lib;
}

/* Resolves one call into *slot; false (logged) when the library lacks it. */
template <typename F> static inline bool tn_dl_resolve(void *lib, const char *library, const char *name, F *slot)
{
	*slot = reinterpret_cast<F>(dlsym(lib, name));
	if (!*slot)
		TNS_LOGE("%s has no %s", library, name);
	return *slot != nullptr;
}

#endif
