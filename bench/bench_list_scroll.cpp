/* Scrolling a 500-row track list by the bezel on the buffer engine: the
 * main program's track list model (title, shuffle and download rows, then
 * 500 tracks with their offline states and playing mark) against a bare
 * Elementary genlist of the same 500 titles in the same window, both
 * turned by the same rotary events through the efl-extension stand-in.
 *
 * Frame time: from the canvas's render start (item realisation and layout
 * included) to its end, every frame while the list scrolls; p95 of each.
 * Memory: the process's private dirty memory after the first screen of
 * the list and after scrolling to the end and back.
 *
 * The 500 rows are one page read from the list cache's page file, so no
 * service runs: paging itself is not measured here. Run from a build
 * without sanitizers:
 *
 *   build-rel/bench/tn-bench-list-scroll
 *
 * Prints the figures; exit code 0 when both lists reached their end. */
#include "TnPrefetchCore.h"
#include "TnTrackList.h"
#include "bench_proc.h"

#include <ItemCore.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <View.h>
#include <ViewMgr.h>
#include <WApp.h>
#include <WWindowController.h>
#include <tn-library-path-helper.h>
#include <tnhost.h>

#include <Elementary.h>
#include <efl_extension.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

bool _eext_rotary_dispatch(Eext_Rotary_Event_Direction dir, unsigned int time_stamp, Evas_Object **receiver);

namespace {

const int kRows = 500;
const char *const kUri = "tunelox:playlist:bench500";
const char *const kTitles[] = {"First Light", "Second Wind", "Third Time"};
const double kQuietS = 0.1;
/* A bezel step's scroll ends when no frame came for one and a half frame times; each
 * step's animation takes kStepS (Elementary's bring-in time, for both
 * lists): what a frame draws is the same, a round of 181 steps each way on
 * both lists takes under two minutes. */
const double kStepQuietS = 0.025;
const double kStepS = 0.05;

double g_renderStart;
double g_lastRender;
std::vector<double> *g_frames;
bool g_atEdge;
Evas_Object *g_genlist;

void _renderPre(void *, Evas *, void *)
{
	g_renderStart = ecore_time_get();
}

void _renderPost(void *, Evas *, void *)
{
	g_lastRender = ecore_time_get();
	if (g_frames && g_renderStart > 0)
		g_frames->push_back((g_lastRender - g_renderStart) * 1000.0);
}

/* The benchmark's steps run from the main loop itself, polled each
 * millisecond: iterating the loop from inside a callback would keep Edje's
 * messages and the loop's deferred frees queued until that callback
 * returned, which no program of the system does, and the memory figure
 * would count them. A step's poll returns true once it is done. */
typedef std::function<bool(double now)> Step;

/* Done when no frame came for quiet seconds (or 3 s passed). */
struct Settle {
	double quiet;
	double start = -1;
	explicit Settle(double q = kQuietS) : quiet(q) {}
	bool operator()(double now)
	{
		if (start < 0)
			start = now;
		return now - start >= 3.0 || (now - start > quiet && now - g_lastRender > quiet);
	}
};

void _edge(void *, Evas_Object *, void *)
{
	g_atEdge = true;
}

/* The list shows its last (or first) row: with short steps the edge
 * signal can come before the last animation ends, or not at all. */
bool atEnd(Evas_Object *genlist, Eext_Rotary_Event_Direction dir)
{
	Evas_Coord y = 0, h = 0, cw = 0, ch = 0;
	elm_scroller_region_get(genlist, nullptr, &y, nullptr, &h);
	elm_scroller_child_size_get(genlist, &cw, &ch);
	return dir == EEXT_ROTARY_DIRECTION_CLOCKWISE ? ch > 0 && y + h >= ch : y <= 0;
}

/* Turns the bezel one way until the list's edge, one step once the last
 * one's scroll has ended; *reached stays false after too many turns. */
class TurnToEdge {
public:
	TurnToEdge(Eext_Rotary_Event_Direction dir, std::vector<double> *frames, bool *reached)
		: m_dir(dir), m_frames(frames), m_reached(reached)
	{
	}
	bool operator()(double now)
	{
		const char *edge = m_dir == EEXT_ROTARY_DIRECTION_CLOCKWISE ? "edge,bottom" : "edge,top";
		if (m_start < 0) {
			m_start = now;
			m_genlist = g_genlist;
			evas_object_smart_callback_add(m_genlist, edge, _edge, nullptr);
			g_atEdge = false;
			g_frames = m_frames;
		}
		if (!m_step(now))
			return false;
		if (!m_last) {
			if (m_turns < 800 && !g_atEdge && !atEnd(m_genlist, m_dir)) {
				Evas_Object *receiver = nullptr;
				_eext_rotary_dispatch(m_dir, (unsigned int)(now * 1000.0), &receiver);
				m_turns++;
				m_step = Settle(kStepQuietS);
				return false;
			}
			m_last = true;
			m_step = Settle();
			return false;
		}
		bool reached = g_atEdge || atEnd(m_genlist, m_dir);
		*m_reached = *m_reached && reached;
		g_frames = nullptr;
		evas_object_smart_callback_del(m_genlist, edge, _edge);
		fprintf(stderr, "%s after %d turns, %.1f s\n", edge, m_turns, now - m_start);
		return true;
	}

private:
	Eext_Rotary_Event_Direction m_dir;
	std::vector<double> *m_frames;
	bool *m_reached;
	Evas_Object *m_genlist = nullptr;
	double m_start = -1;
	int m_turns = 0;
	bool m_last = false;
	Settle m_step = Settle(0);
};

Step act(std::function<void()> fn)
{
	return [fn](double) {
		fn();
		return true;
	};
}

double p95(std::vector<double> v)
{
	if (v.empty())
		return 0.0;
	std::sort(v.begin(), v.end());
	return v[std::min(v.size() - 1, (size_t)(v.size() * 0.95))];
}

/* The page file the list cache reads for the list's first page. */
bool writePage()
{
	std::string json = "{\"protocol\":\"http\",\"request_uri\":\"" + std::string(kUri) +
			   "\",\"offset\":0,\"limit\":" + std::to_string(kRows) + ",\"total\":" + std::to_string(kRows) +
			   ",\"items\":[";
	for (int i = 0; i < kRows; i++) {
		json += std::string(i ? "," : "") + "{\"id\":\"t" + std::to_string(i) + "\",\"uri\":\"tunelox:track:b" +
			std::to_string(i) + "\",\"type\":\"track\",\"title\":\"" + kTitles[i % 3] +
			"\",\"subtitle\":\"Demo Artist\",\"has_children\":false,\"playable\":true,\"index\":" +
			std::to_string(i) + "}";
	}
	json += "]}";
	char *path = tn_lib_path_get_normal_list(kUri, 0, 20);
	if (!path)
		return false;
	char *dir = g_path_get_dirname(path);
	tnhost_mkdirs(dir, 0755);
	bool ok = g_file_set_contents(path, json.c_str(), (gssize)json.size(), nullptr);
	g_free(dir);
	free(path);
	return ok;
}

char *bareText(void *data, Evas_Object *, const char *part)
{
	int i = (int)(intptr_t)data;
	if (part && strcmp(part, "elm.text") == 0)
		return strdup(kTitles[i % 3]);
	if (part && strcmp(part, "elm.text.1") == 0)
		return strdup("Demo Artist");
	return nullptr;
}

class Screen : public Contents::View {
public:
	explicit Screen(Evas_Object *(*make)(Evas_Object *)) : m_make(make) {}

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *) override { return m_make(parent); }

private:
	Evas_Object *(*m_make)(Evas_Object *);
};

TnTrackList *g_list;
Eext_Circle_Surface *g_surface;

Evas_Object *makeBare(Evas_Object *parent)
{
	Evas_Object *genlist = elm_genlist_add(parent);
	elm_genlist_mode_set(genlist, ELM_LIST_COMPRESS);
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = "double_label";
	itc->func.text_get = bareText;
	for (int i = 0; i < kRows; i++)
		elm_genlist_item_append(genlist, itc, (void *)(intptr_t)i, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	elm_genlist_item_class_free(itc);
	eext_circle_object_genlist_add(genlist, g_surface);
	eext_rotary_object_event_activated_set(genlist, EINA_TRUE);
	evas_object_show(genlist);
	g_genlist = genlist;
	return genlist;
}

Evas_Object *makeModel(Evas_Object *parent)
{
	Evas_Object *box = elm_box_add(parent);
	g_list = new TnTrackList("Marathon");
	Contents::ItemFilter filter = {ItemCore::LIST_TYPE_URI, 0, 20};
	g_list->setFilter(&filter);
	g_list->setUri(kUri);
	g_list->useCache = true;
	g_list->circleSurface = g_surface;
	g_list->create(box, nullptr);
	elm_box_pack_end(box, g_list->getEvasObj());
	g_genlist = g_list->getEvasObj();
	return box;
}

class BenchApp : public app_assist::WApp {
public:
	int result = 1;

protected:
	bool onCreate() override
	{
		elm_app_base_scale_set(1.3);
		char *theme = Contents::Utils::appResourceManagerGetPath("edje/tn-custom-theme.edj");
		if (theme)
			elm_theme_extension_add(nullptr, theme);
		free(theme);
		auto *win = new app_assist::WWindowController("bench", ELM_WIN_BASIC);
		if (!attachWindowController(win))
			return false;
		Contents::RotaryManager::getInstance()->init(win->getBaseLayoutEvasObj());
		Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
		mgr->setNaviItemStyle("empty");
		if (!win->attachBaseViewController(mgr))
			return false;
		g_surface = eext_circle_surface_naviframe_add(mgr->getEvasObj());
		Evas *e = evas_object_evas_get(win->getEvasObj());
		evas_event_callback_add(e, EVAS_CALLBACK_RENDER_PRE, _renderPre, nullptr);
		evas_event_callback_add(e, EVAS_CALLBACK_RENDER_POST, _renderPost, nullptr);
		TnPrefetchCore::getInstance()->load();
		return writePage();
	}
	void onAppControl(app_control_h, bool firstLaunch) override
	{
		if (firstLaunch)
			ecore_job_add([](void *data) { static_cast<BenchApp *>(data)->run(); }, this);
	}
	/* Ended early (a signal): the steps stop with the loop. */
	void onTerminate() override
	{
		if (m_tick)
			ecore_timer_del(m_tick);
		m_tick = nullptr;
	}

private:
	std::deque<Step> m_steps;
	Ecore_Timer *m_tick = nullptr;
	std::vector<double> m_bare, m_model;
	bool m_ends = true;
	long m_first = 0, m_after = 0;

	static Eina_Bool _tick(void *data)
	{
		auto *self = static_cast<BenchApp *>(data);
		double now = ecore_time_get();
		while (!self->m_steps.empty() && self->m_steps.front()(now))
			self->m_steps.pop_front();
		if (!self->m_steps.empty())
			return ECORE_CALLBACK_RENEW;
		self->m_tick = nullptr;
		self->report();
		return ECORE_CALLBACK_CANCEL;
	}

	void run()
	{
		Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
		elm_config_scroll_bring_in_scroll_friction_set(kStepS);
		/* Rounds of each, alternating, so that load on the machine
		 * falls on both (TN_BENCH_ROUNDS, default 2); memory is read in
		 * the last round. */
		const char *env = getenv("TN_BENCH_ROUNDS");
		int rounds = env && atoi(env) > 0 ? atoi(env) : 2;
		auto pop = [mgr]() { mgr->pop(static_cast<Elm_Object_Item *>(nullptr)); };
		for (int round = 0; round < rounds; round++) {
			bool last = round == rounds - 1;
			m_steps.push_back(act([mgr]() { mgr->push(new Screen(makeBare)); }));
			m_steps.push_back(Settle());
			m_steps.push_back(TurnToEdge(EEXT_ROTARY_DIRECTION_CLOCKWISE, &m_bare, &m_ends));
			m_steps.push_back(TurnToEdge(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, &m_bare, &m_ends));
			m_steps.push_back(act(pop));
			m_steps.push_back(Settle());

			m_steps.push_back(act([mgr]() {
				mgr->push(new Screen(makeModel));
				g_list->load(nullptr);
			}));
			m_steps.push_back(Settle());
			if (last)
				m_steps.push_back(act([this]() { m_first = tnbench::private_dirty_kib(getpid()); }));
			m_steps.push_back(TurnToEdge(EEXT_ROTARY_DIRECTION_CLOCKWISE, &m_model, &m_ends));
			m_steps.push_back(TurnToEdge(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, &m_model, &m_ends));
			m_steps.push_back(Settle());
			if (last)
				m_steps.push_back(act([this]() { m_after = tnbench::private_dirty_kib(getpid()); }));
			m_steps.push_back(act(pop));
			m_steps.push_back(Settle());
		}
		m_tick = ecore_timer_add(0.001, _tick, this);
	}

	void report()
	{
		double pb = p95(m_bare), pm = p95(m_model);
		printf("ListRotaryScrollFrameP95: track list %.2f ms (%zu frames), bare genlist %.2f ms (%zu frames), "
		       "ratio %.2fx (goal under 16.7 ms and at most 1.5x)\n",
		       pm, m_model.size(), pb, m_bare.size(), pb > 0 ? pm / pb : 0.0);
		printf("ListMemoryEndAndBack: %.1f MiB after the first screen, %.1f MiB after the end and back, "
		       "ratio %.3f (goal at most 1.3)\n",
		       m_first / 1024.0, m_after / 1024.0, m_first > 0 ? (double)m_after / m_first : 0.0);
		result = m_ends ? 0 : 1;
		if (!m_ends)
			printf("a list did not reach its end\n");
		ui_app_exit();
	}
};

} // namespace

int main(int argc, char **argv)
{
	char tmpl[] = "/tmp/tn-bench-list-XXXXXX";
	char *root = mkdtemp(tmpl);
	if (!root)
		return 1;
	setenv("TN_HOST_ROOT", root, 1);
	setenv("TN_APP_ID", "com.tunelox.w-tunelox", 1);
	setenv("ELM_ENGINE", "buffer", 1);
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	std::string res = std::string(root) + "/pkg/com.tunelox.w-tunelox/res";
	tnhost_mkdirs(res.c_str(), 0755);
	std::string src = std::string(TN_PKG_RES_STAGE) + "/com.tunelox.w-tunelox/.";
	const gchar *cp[] = {"cp", "-R", src.c_str(), res.c_str(), NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(cp), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	BenchApp app;
	app.start(argc, argv);
	const gchar *rm[] = {"rm", "-rf", root, NULL};
	g_spawn_sync(NULL, const_cast<gchar **>(rm), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
	return app.result;
}
