/* Part of the test program tn-main-wrapped: layouts a screen cannot load,
 * for the tests of what a screen that fails to build leaves behind. The
 * groups named in TN_TEST_REFUSED_LAYOUTS (joined by ",") fail to load as
 * a group missing from the theme fails, with the log line "layout <group>
 * refused" (tag "MAIN_WRAPPED"); every other group loads as usual. The wrapper
 * is exported, so the framework's library takes it too. */
#include <dlfcn.h>
#include <dlog.h>
#include <stdlib.h>
#include <string.h>

#include <string>

/* Elementary's own declarations are not included: this stands in for the
 * one call. */
typedef unsigned char Eina_Bool;
struct _Eo_Opaque;
typedef struct _Eo_Opaque Evas_Object;

namespace {

bool refused(const char *group)
{
	const char *list = getenv("TN_TEST_REFUSED_LAYOUTS");
	if (!list || !group || !*group)
		return false;
	std::string names = std::string(",") + list + ",";
	return names.find(std::string(",") + group + ",") != std::string::npos;
}

} // namespace

extern "C" __attribute__((visibility("default"))) Eina_Bool elm_layout_file_set(Evas_Object *obj, const char *file,
										 const char *group)
{
	static auto real =
		reinterpret_cast<Eina_Bool (*)(Evas_Object *, const char *, const char *)>(dlsym(RTLD_NEXT, "elm_layout_file_set"));
	if (refused(group)) {
		dlog_print(DLOG_INFO, "MAIN_WRAPPED", "layout %s refused", group);
		return 0;
	}
	return real(obj, file, group);
}
