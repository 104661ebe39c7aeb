/* Voice and text search as a person meets them: w-tunelox on the buffer
 * engine with the real service logged in to the demo backend's Web API;
 * the recogniser is scripted (state/stt.ini). A tester opens Search from
 * the home page, presses the bottom button, types on the keyboard
 * (hostctl ui key), closes the keyboard (input-panel hide), and checks
 * the screens, texts and rows through the tree dump, the microphone level
 * through screenshots, and what the recogniser was asked (run/stt.jsonl). */
#include "shell_fixture.h"

#include "engine_test_support.h"

#include <signal.h>

#include <algorithm>

namespace {

using shelltest::kApp;

const char *const kHome = "tunelox_home_view";
const char *const kVoice = "tunelox_voice_control_view";
const char *const kIme = "tunelox_ime_detail_view";
const char *const kList = "tunelox_list_view";
const char *const kRecorder = "http://tizen.org/privilege/recorder";


class VoiceSearch : public shelltest::ShellBase {
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(ShellBase::SetUp());
		std::string jsons = std::string(TN_SERVER_RES_DIR) + "/jsons";
		std::string res = root.file("pkg/com.tunelox.w-tunelox/res");
		const gchar *cpJsons[] = {"cp", "-R", jsons.c_str(), res.c_str(), nullptr};
		ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(cpJsons), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
					 nullptr, nullptr, nullptr, nullptr, nullptr));
		ASSERT_NO_FATAL_FAILURE(enginetest::prepare_stored_login_with_webapi(root, &backend));
		preference_set_int("not_yet_premium_checked", 1);
		stt("prepare_ms", "50");
		stt("interval_ms", "100");
	}
	void TearDown() override
	{
		terminate();
		pid_t svc = tnhost_app_pid("com.tunelox.w-tunelox.server");
		if (svc > 0) {
			kill(svc, SIGTERM);
			EXPECT_TRUE(tntest::run_until([svc] { return tntest::process_ended(svc); }, 20000));
		}
		ShellBase::TearDown();
	}
	static void stt(const char *key, const char *value) { ASSERT_EQ(0, tnhost_state_set("stt", NULL, key, value)); }

	/* The screens of the content naviframe (the one holding home). */
	std::vector<std::string> screens()
	{
		for (size_t i = 0; i < 3; i++) {
			std::vector<std::string> v = naviframe_views(i);
			if (std::find(v.begin(), v.end(), kHome) != v.end())
				return v;
		}
		return {"(no content naviframe)"};
	}
	bool top_is(const std::string &screen, int timeout_ms = 15000)
	{
		return tntest::run_until(
			[&] {
				std::vector<std::string> s = screens();
				return !s.empty() && s.back() == screen;
			},
			timeout_ms);
	}
	/* The centre of the visible node whose text (any part) is text, on
	 * the face's middle band; nodes of type only when type is given. */
	bool centre_of(const std::string &text, int *x, int *y, const std::string &type = "")
	{
		JsonObject *t = tree();
		if (!t)
			return false;
		for (JsonObject *n : tntest::ui_find(t, [&](JsonObject *n) {
			     return json_object_get_boolean_member(n, "visible") && tntest::ui_text(n, "") == text &&
				    (type.empty() || type == json_object_get_string_member(n, "type"));
		     })) {
			int w = json_object_get_int_member(n, "w"), h = json_object_get_int_member(n, "h");
			if (w <= 0 || h <= 0)
				continue;
			*x = json_object_get_int_member(n, "x") + w / 2;
			*y = json_object_get_int_member(n, "y") + h / 2;
			if (*y > 30 && *y < 340)
				return true;
		}
		return false;
	}
	/* Taps the button showing text once it shows; the answer comes once
	 * the screen has settled (tapSettled), or at once without wait, for a
	 * tap that starts listening, whose level bars never rest. */
	void press(const std::string &text, bool wait = true)
	{
		int x = 0, y = 0;
		ASSERT_TRUE(tntest::run_until([&] { return centre_of(text, &x, &y, "elm_button"); }, 15000))
			<< text << "\n" << dumped.json;
		tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}, {"wait", wait}}, 30000);
		ASSERT_TRUE(r.ok) << r.json;
		tapSettled = r.has_settled() && r.settled();
	}
	bool tapSettled = false;
	/* Opens Search from the home page. */
	void openSearch()
	{
		ASSERT_NO_FATAL_FAILURE(start());
		ASSERT_TRUE(wait_count("TN_SVC_STATE_AVAILABLE", 1, 60000)) << root.log();
		ASSERT_TRUE(top_is(kHome, 30000)) << dumped.json;
		int x = 0, y = 0;
		/* The backend's rows come after the screen opens and push the
		 * fixed rows, Search among them, down: they are waited for. */
		ASSERT_TRUE(tntest::run_until([&] { return centre_of("Morning Mix", &x, &y); }, 30000)) << dumped.json;
		bool found = false;
		for (int turn = 0; turn < 30 && !found; turn++) {
			/* Above the mini player, where the list ends (285). */
			found = centre_of("Search", &x, &y) && y > 60 && y < 270;
			if (!found)
				hostctl({"ui", kApp, "rotary", "cw"});
		}
		ASSERT_TRUE(found) << dumped.json;
		/* Where the recorder is allowed the view listens at once: its
		 * level bars never rest, so the tap is not waited for. */
		tntest::UiReply r = tntest::ui_call(kApp, "tap", {{"x", x}, {"y", y}, {"wait", false}});
		ASSERT_TRUE(r.ok) << r.json;
		ASSERT_TRUE(top_is(kVoice)) << dumped.json;
	}
	/* Text of a layout part of the voice view, as the dump shows it. */
	std::string part(const std::string &name)
	{
		JsonObject *t = tree();
		if (!t)
			return "(no dump)";
		for (JsonObject *n : tntest::ui_find(t, [&](JsonObject *n) {
			     return json_object_get_boolean_member(n, "visible") && json_object_has_member(n, "texts") &&
				    json_object_has_member(json_object_get_object_member(n, "texts"), name.c_str());
		     }))
			return tntest::ui_text(n, name);
		return "";
	}
	bool wait_part(const std::string &name, const std::string &text, int timeout_ms = 15000)
	{
		return tntest::run_until([&] { return part(name) == text; }, timeout_ms);
	}
	/* The title rows of the top list. */
	std::vector<std::string> rows()
	{
		std::vector<std::string> out;
		JsonObject *t = tree();
		JsonObject *top = nullptr;
		for (JsonObject *g : t ? tntest::ui_find_type(t, "elm_genlist") : std::vector<JsonObject *>())
			if (json_object_get_boolean_member(g, "visible") && json_object_has_member(g, "items"))
				top = g;
		JsonArray *items = top ? json_object_get_array_member(top, "items") : nullptr;
		for (guint i = 0; items && i < json_array_get_length(items); i++)
			out.push_back(tntest::ui_text(json_array_get_object_element(items, i), "elm.text"));
		return out;
	}
	bool wait_row(const std::string &text)
	{
		return tntest::run_until(
			[&] {
				std::vector<std::string> r = rows();
				return std::find(r.begin(), r.end(), text) != r.end();
			},
			30000);
	}
	std::string stt_calls() { return tntest::read_file(root.file("run/stt.jsonl")); }
	/* Waits until the recogniser records the running program's call. */
	bool wait_stt(const std::string &call, int n = 1)
	{
		return tntest::run_until([&] { return shelltest::count(stt_calls(), "\"call\": \"" + call + "\"") >= n; },
					 15000);
	}

	enginetest::Backend backend;
};

TEST_F(VoiceSearch, ASpokenPhraseFindsMusicInTheResultList)
{
	stt("partial", "night|night dr");
	stt("final", "night drive");
	ASSERT_NO_FATAL_FAILURE(openSearch());
	/* It listens by itself, keeps the display on and shows the level. */
	ASSERT_TRUE(wait_count("voicedata->state == STT_STATE_VAL_LISTENING", 1)) << root.log();
	ASSERT_TRUE(wait_stt("stt_start"));
	EXPECT_NE(std::string::npos, stt_calls().find("\"language\": \"en_US\", \"type\": "
						     "\"stt.recognition.type.FREE.PARTIAL\""));
	EXPECT_NE(std::string::npos, tntest::read_file(root.file("run/power-locks.json")).find("display"));
	ASSERT_TRUE(wait_part("elm.result.text", "Speak now"));

	/* Done: processing, the final text after half a second, then the
	 * search of it. */
	ASSERT_TRUE(wait_count("result size : 1, msg", 2)) << "both partial results";
	ASSERT_NO_FATAL_FAILURE(press("Done"));
	ASSERT_TRUE(wait_stt("stt_stop"));
	ASSERT_TRUE(wait_part("elm.guide.text", "night drive")) << dumped.json << root.log();
	/* Nothing moves on the text screen once it shows (no bars, no
	 * processing spinner): the tap's answer waited for it and came. */
	EXPECT_TRUE(tapSettled) << root.log();
	/* Recognising and after: the display may sleep again. */
	EXPECT_EQ(std::string::npos, tntest::read_file(root.file("run/power-locks.json")).find("display"));
	ASSERT_NO_FATAL_FAILURE(press("Search"));
	ASSERT_TRUE(wait_count("url = tunelox:search:night drive", 1)) << root.log();
	ASSERT_TRUE(top_is(kList)) << dumped.json;
	/* The service asked the Web API; the rows are the backend's. */
	ASSERT_TRUE(wait_row("Night Drive 1")) << dumped.json << root.log();
	/* Nor under the result list, where the voice screen stays. */
	EXPECT_TRUE(tapSettled) << root.log();
	EXPECT_TRUE(tntest::ui_call(kApp, "rotary", {{"dir", "cw"}}).settled()) << root.log();
	std::vector<std::string> r = rows();
	EXPECT_NE(r.end(), std::find(r.begin(), r.end(), "Night Drive 5"));

	/* Back: the recognised text is still there. */
	hostctl({"ui", kApp, "key", "back"});
	ASSERT_TRUE(top_is(kVoice)) << dumped.json;
	EXPECT_EQ("night drive", part("elm.guide.text"));
}

TEST_F(VoiceSearch, NothingHeardThenNothingFoundShowTheirErrors)
{
	/* The recogniser hears nothing: after the stop, five seconds without
	 * a final text give "didn't hear". */
	ASSERT_NO_FATAL_FAILURE(openSearch());
	ASSERT_TRUE(wait_count("voicedata->state == STT_STATE_VAL_LISTENING", 1)) << root.log();
	ASSERT_NO_FATAL_FAILURE(press("Done"));
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("Sorry, I didn't hear that."); }, 15000))
		<< dumped.json << root.log();

	/* OK listens again; a phrase the catalogue lacks finds nothing: the
	 * result list closes itself and the voice error shows. */
	stt("final", "zzqx");
	ASSERT_NO_FATAL_FAILURE(press("OK", false));
	ASSERT_TRUE(wait_count("voicedata->state == STT_STATE_VAL_LISTENING", 2)) << root.log();
	ASSERT_NO_FATAL_FAILURE(press("Done"));
	ASSERT_TRUE(wait_part("elm.guide.text", "zzqx")) << root.log();
	ASSERT_NO_FATAL_FAILURE(press("Search"));
	ASSERT_TRUE(wait_count("no search result", 1, 30000)) << root.log();
	ASSERT_TRUE(top_is(kVoice)) << dumped.json;
	ASSERT_TRUE(tntest::run_until([&] { return shows_text("No results for what you said."); }, 15000))
		<< dumped.json;
}

TEST_F(VoiceSearch, ADeniedRecorderShowsThePrivilegePopUpAndNeverListens)
{
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kRecorder, "deny"));
	ASSERT_NO_FATAL_FAILURE(openSearch());
	ASSERT_TRUE(tntest::run_until(
		[&] {
			return shows_text("Unable to open Tunelox. Go to Settings to allow the permission.") &&
			       shows_text("Microphone");
		},
		15000))
		<< dumped.json << root.log();
	EXPECT_EQ(std::string::npos, stt_calls().find("stt_start")) << stt_calls();
	EXPECT_FALSE(root.log_has("voicedata->state == STT_STATE_VAL_LISTENING"));
}

TEST_F(VoiceSearch, ATypedSearchReachesTheSameList)
{
	/* The recorder question stays open: the view waits in its idle mode,
	 * where the bottom button opens the keyboard. */
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kRecorder, "ask"));
	ASSERT_NO_FATAL_FAILURE(openSearch());
	ASSERT_TRUE(wait_count("WAIT PERMISSION", 1)) << root.log();
	/* Waiting, the page comes to rest: nothing turns or redraws. */
	tntest::UiReply idle = tntest::ui_call(kApp, "idle", {}, 30000);
	EXPECT_TRUE(idle.ok) << idle.json << root.log();
	ASSERT_NO_FATAL_FAILURE(press("Keyboard"));
	ASSERT_TRUE(top_is(kIme)) << dumped.json;
	ASSERT_TRUE(wait_count("keypad state show.", 1)) << root.log();
	/* The entry's cursor blinks: keys are not waited for. */
	for (const char *k : {"n", "i", "g", "h", "t", "Return"})
		tntest::ui_call(kApp, "key", {{"name", k}, {"wait", false}});
	ASSERT_TRUE(top_is(kVoice)) << dumped.json;
	ASSERT_TRUE(wait_part("elm.guide.text", "night")) << dumped.json;
	ASSERT_NO_FATAL_FAILURE(press("Search"));
	ASSERT_TRUE(wait_count("url = tunelox:search:night", 1)) << root.log();
	ASSERT_TRUE(wait_row("Night Drive 1")) << dumped.json << root.log();
	ASSERT_TRUE(wait_row("Night Owls")) << dumped.json;
}

TEST_F(VoiceSearch, TheEntryStopsAtFiftyCharactersAndClosingTheKeyboardLeavesUnconfirmed)
{
	ASSERT_EQ(0, tnhost_state_set("privacy", NULL, kRecorder, "ask"));
	ASSERT_NO_FATAL_FAILURE(openSearch());
	ASSERT_TRUE(wait_count("WAIT PERMISSION", 1)) << root.log();
	ASSERT_NO_FATAL_FAILURE(press("Keyboard"));
	ASSERT_TRUE(top_is(kIme)) << dumped.json;
	ASSERT_TRUE(wait_count("keypad state show.", 1)) << root.log();
	/* The keyboard covers the screen's lower part, below the entry, and
	 * keeps within the round glass. */
	ASSERT_TRUE(tntest::run_until([&] { return shown("tnhost_input_panel") == 1; }, 15000)) << dumped.json;
	tntest::Png png = screenshot();
	EXPECT_TRUE(near(png, 180, 60, {20, 20, 20})) << "the entry page above the keyboard";
	EXPECT_TRUE(near(png, 180, 225, {36, 38, 44})) << "the keyboard's ground";
	EXPECT_TRUE(near(png, 70, 229, {72, 75, 84})) << "a key of its top row";
	EXPECT_TRUE(shows_text("Q")) << dumped.json;
	/* The entry's cursor blinks: keys are not waited for. The 51st key
	 * opens the length pop-up, which goes by itself 2 s later: the
	 * keyboard is closed right after that key (a dump first could outlast
	 * the pop-up on a loaded machine), and the program's log says the
	 * pop-up still showed when the closing came. */
	for (int i = 0; i < 51; i++)
		tntest::ui_call(kApp, "key", {{"name", i == 0 ? "&" : "x"}, {"wait", false}});
	tntest::ui_call(kApp, "input-panel", {{"state", "hide"}, {"wait", false}});
	/* The pop-up over the closed keyboard, seen in one dump: once the
	 * pop-up has gone the entry takes the focus back and the keyboard
	 * shows again. */
	EXPECT_TRUE(tntest::run_until(
		[&] {
			JsonObject *t = tree();
			return t && shows_text_in(t, "You can enter up to 50 characters.") &&
			       shown_in(t, "tnhost_input_panel") == 0;
		},
		15000))
		<< "a closed keyboard is not drawn under the length pop-up\n"
		<< dumped.json;
	ASSERT_TRUE(wait_count("mShowErrorPop = ", 1)) << root.log();
	ASSERT_TRUE(root.log_has("mShowErrorPop = 1")) << root.log();
	/* While the length pop-up shows, the keyboard closing keeps the
	 * view. */
	EXPECT_EQ(kIme, screens().back());
	ASSERT_TRUE(tntest::run_until([&] { return !shows_text("You can enter up to 50 characters."); }, 15000));
	tntest::ui_call(kApp, "input-panel", {{"state", "show"}, {"wait", false}});
	ASSERT_TRUE(wait_count("keypad state show.", 2)) << root.log();
	tntest::ui_call(kApp, "input-panel", {{"state", "hide"}, {"wait", false}});
	ASSERT_TRUE(top_is(kVoice)) << dumped.json << root.log();
	/* Not confirmed: the idle mode again, nothing to search. */
	ASSERT_TRUE(wait_part("elm.guide.text", "Say an artist, album or song")) << dumped.json;
}

/* The level bars' columns on a screenshot: for each x, how many pixels
 * of the effect's band are the bars' green. */
std::vector<int> barColumns(const tntest::Png &png)
{
	std::vector<int> cols(png.w, 0);
	for (int x = 0; x < png.w; x++)
		for (int y = 80; y < 200 && y < png.h; y++) {
			std::vector<int> c = png.at(x, y);
			cols[x] += c[1] > 150 && c[0] < 100 && c[2] < 150;
		}
	return cols;
}

TEST_F(VoiceSearch, TheMicrophoneLevelDrawsTallerBarsWhenLouder)
{
	stt("spectrum", "10");
	ASSERT_NO_FATAL_FAILURE(openSearch());
	ASSERT_TRUE(wait_count("voicedata->state == STT_STATE_VAL_LISTENING", 1)) << root.log();
	/* Quiet: the bars rest as a row of dots on the middle line. */
	std::vector<int> cols;
	ASSERT_TRUE(tntest::run_until(
		[&] {
			cols = barColumns(screenshot());
			return std::count_if(cols.begin(), cols.end(), [](int n) { return n > 0; }) > 40;
		},
		15000));
	EXPECT_LE(*std::max_element(cols.begin(), cols.end()), 6);
	/* Loud: the heavy middle bars stand tall, the light outer ones stay
	 * short. */
	stt("spectrum", "2000");
	ASSERT_TRUE(tntest::run_until(
		[&] {
			cols = barColumns(screenshot());
			return *std::max_element(cols.begin(), cols.end()) >= 20;
		},
		15000));
	auto first = std::find_if(cols.begin(), cols.end(), [](int n) { return n > 0; });
	ASSERT_NE(cols.end(), first);
	EXPECT_LE(*first, 8) << "the leftmost bar";
	/* The tallest bars stand in the middle third. */
	size_t tallest = std::max_element(cols.begin(), cols.end()) - cols.begin();
	EXPECT_GT(tallest, cols.size() / 3);
	EXPECT_LT(tallest, cols.size() * 2 / 3);
}

} // namespace
