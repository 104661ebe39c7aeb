/* Part of the test program tn-main-wrapped (the main program's entry and
 * all of its code): an account of the naviframe item lists the program's
 * code takes. The list elm_naviframe_items_get hands out is the caller's
 * to free, and a leaked one escapes the sanitizer's leak check: its nodes
 * come from Eina's own pool, in a library the check leaves out. Both calls
 * are wrapped for the program's own code (the wrappers are not exported):
 * each list handed out is counted until eina_list_free takes it, and at
 * exit the program logs "naviframe item lists never freed: <n>" (tag
 * "MAIN_WRAPPED"). */
#include <dlfcn.h>
#include <dlog.h>

#include <mutex>
#include <set>

/* Eina and Elementary's own declarations are not included: these two
 * stand in for them in this program's code, and no further. */
struct _Eina_List;
typedef struct _Eina_List Eina_List;

namespace {

class HandedLists {
public:
	~HandedLists()
	{
		std::lock_guard<std::mutex> hold(lock);
		dlog_print(DLOG_INFO, "MAIN_WRAPPED", "naviframe item lists never freed: %zu", held.size());
		over = true;
	}
	void handed(const Eina_List *list)
	{
		std::lock_guard<std::mutex> hold(lock);
		if (!over && list)
			held.insert(list);
	}
	void freed(const Eina_List *list)
	{
		std::lock_guard<std::mutex> hold(lock);
		if (!over)
			held.erase(list);
	}

private:
	std::mutex lock;
	std::set<const Eina_List *> held;
	bool over = false;
};

HandedLists lists;

template <typename Fn> Fn real(const char *name)
{
	return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" __attribute__((visibility("hidden"))) Eina_List *elm_naviframe_items_get(const void *naviframe)
{
	static auto get = real<Eina_List *(*)(const void *)>("elm_naviframe_items_get");
	Eina_List *items = get(naviframe);
	lists.handed(items);
	return items;
}

extern "C" __attribute__((visibility("hidden"))) Eina_List *eina_list_free(Eina_List *list)
{
	static auto realFree = real<Eina_List *(*)(Eina_List *)>("eina_list_free");
	lists.freed(list);
	return realFree(list);
}
