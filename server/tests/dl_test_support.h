/* A faulty stand-in for a library the service loads on first use (libcurl,
 * libcrypto), put where a child process's loader finds it first: the
 * child's environment gets LD_LIBRARY_PATH, so every other process, this
 * test's included, keeps the real library. */
#ifndef DL_TEST_SUPPORT_H
#define DL_TEST_SUPPORT_H

#include <glib.h>
#include <gtest/gtest.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <ostream>
#include <string>

#include "test_root.h"

namespace dltest {

struct Library {
	const char *soname;
	const char *missing; /* the call dl_stand_in.c lacks */
};
const Library kCurl = {"libcurl.so.4", "curl_easy_init"};
const Library kCrypto = {"libcrypto.so.3", "EVP_CIPHER_CTX_free"};

enum class Fault {
	Unloadable, /* not a shared object at all */
	Lacking,    /* loads, lacks a call the service needs */
};

struct StandIn {
	Library library;
	Fault fault;
	/* The error the service logs for it. */
	std::string logged() const
	{
		return fault == Fault::Unloadable ? std::string("cannot load ") + library.soname + ": "
						  : std::string(library.soname) + " has no " + library.missing;
	}
};

inline std::ostream &operator<<(std::ostream &o, const StandIn &s)
{
	return o << s.library.soname << (s.fault == Fault::Unloadable ? " unloadable" : " lacking a call");
}

/* Library load errors in a log: "cannot load ..." and "... has no ...". */
inline int load_errors(const std::string &log)
{
	return tntest::count_of(log, "cannot load ") + tntest::count_of(log, " has no ");
}

/* Why a case cannot run where its library is mapped at start. */
inline std::string mapped_at_start_reason(const StandIn &s)
{
	return std::string("this build maps ") + s.library.soname +
	       " at start (EFL's libeet in the sanitizer build): a stand-in would replace it before main";
}

/* A test name for the case: "libcurl_Unloadable". */
inline std::string case_name(const ::testing::TestParamInfo<StandIn> &info)
{
	std::string name = info.param.library.soname;
	name = name.substr(0, name.find('.'));
	return name + (info.param.fault == Fault::Unloadable ? "_Unloadable" : "_Lacking");
}

/* Writes the stand-in into a folder of the root; the child's
 * "LD_LIBRARY_PATH=..." with that folder first. */
inline std::string stand_in(const tntest::TestRoot &root, const StandIn &s)
{
	std::string dir = root.file("stand-in");
	tnhost_mkdirs(dir.c_str(), 0755);
	std::string path = dir + "/" + s.library.soname;
	std::string bytes;
	if (s.fault == Fault::Unloadable) {
		for (size_t i = 0; i < 512; i++)
			bytes += "not a shared object\n"[i % 20];
	} else {
		gchar *lib = NULL;
		gsize len = 0;
		EXPECT_TRUE(g_file_get_contents(TN_DL_STAND_IN, &lib, &len, NULL)) << TN_DL_STAND_IN;
		bytes.assign(lib ? lib : "", lib ? len : 0);
		g_free(lib);
	}
	EXPECT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), (gssize)bytes.size(), NULL)) << path;
	const char *old = getenv("LD_LIBRARY_PATH");
	return "LD_LIBRARY_PATH=" + dir + (old && *old ? std::string(":") + old : "");
}

/* True when exec's loader maps soname before main (the sanitizer build's
 * EFL needs libcrypto): a stand-in under that name would be loaded at
 * start instead, so such a process cannot show the lazy load. */
inline bool mapped_at_start(const std::string &exec, const char *soname)
{
	gchar **env = g_environ_setenv(g_get_environ(), "LD_TRACE_LOADED_OBJECTS", "1", TRUE);
	gchar *argv[] = {const_cast<gchar *>(exec.c_str()), NULL};
	gchar *out = NULL;
	gint status = 0;
	bool ok = g_spawn_sync(NULL, argv, env, G_SPAWN_STDERR_TO_DEV_NULL, NULL, NULL, &out, NULL, &status, NULL);
	g_strfreev(env);
	EXPECT_TRUE(ok && out && *out) << "no library list from " << exec;
	bool mapped = out && strstr(out, (std::string(soname) + " => ").c_str());
	g_free(out);
	return mapped;
}

} // namespace dltest

#endif
