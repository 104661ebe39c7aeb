/* Calls into a system library that is loaded by the first of them instead
 * of with the program (deferred_glib.cpp, deferred_sqlite.cpp).
 *
 * Each forwarder opens its library once (the loader keeps it until the
 * process ends), resolves its function once and forwards to it. The
 * libraries are dependencies of the system, so one that cannot be opened,
 * or lacks a call, is fatal, as the loader's refusal to start the program
 * was: logged, then abort(). Any thread. */
#ifndef TN_PLATFORM_DEFERRED_H
#define TN_PLATFORM_DEFERRED_H

#include <dlog.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>

namespace tn_deferred {

/* A library opened by its first call; one per library per file. */
struct library {
	const char *soname;
	std::atomic<void *> handle;
};

[[noreturn]] inline void fail(const char *what, const char *name)
{
	const char *why = dlerror();
	dlog_print(DLOG_FATAL, "TNHOST", "cannot %s %s: %s", what, name, why ? why : "");
	abort();
}

inline void *open(library *lib)
{
	void *handle = lib->handle.load(std::memory_order_acquire);
	if (handle)
		return handle;
	/* Two threads may both get here: the loader hands both the same
	 * library, which is never closed. */
	handle = dlopen(lib->soname, RTLD_NOW | RTLD_LOCAL);
	if (!handle)
		fail("load", lib->soname);
	lib->handle.store(handle, std::memory_order_release);
	return handle;
}

template <typename F> F fn(std::atomic<F> *slot, library *lib, const char *name)
{
	F f = slot->load(std::memory_order_acquire);
	if (f)
		return f;
	f = reinterpret_cast<F>(dlsym(open(lib), name));
	if (!f)
		fail("resolve", name);
	slot->store(f, std::memory_order_release);
	return f;
}

} // namespace tn_deferred

/* A call as its library's header declares it, forwarded to the library's
 * own: the declaration in scope makes the compiler check the signature. */
#define TN_DEFERRED(lib, ret, name, params, args)                                                                     \
	ret name params                                                                                               \
	{                                                                                                             \
		static std::atomic<decltype(&name)> fn;                                                               \
		return tn_deferred::fn(&fn, &lib, #name) args;                                                        \
	}

#endif
