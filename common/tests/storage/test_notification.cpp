/* The two notifications as the records another process sees under
 * run/notifications/. */
#include <app_control.h>
#include <tnhost.h>
#include <tqc-notification.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <string>

namespace {

/* A record parsed, or nullptr when it is missing or no JSON object. */
struct Record {
	// Owns the parsed tree. obj points into it, so it is valid as long as this Record lives.
	JsonParser *parser = json_parser_new();
	JsonObject *obj = nullptr;
	explicit Record(const std::string &path)
	{
		// The file is read once, here; a later change of the record needs a new Record to be seen.
		std::string text = tntest::read_file(path);
		if (!text.empty() && json_parser_load_from_data(parser, text.c_str(), (gssize)text.size(), nullptr) &&
		    JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser)))
			obj = json_node_get_object(json_parser_get_root(parser));
	}
	~Record() { g_object_unref(parser); }
	std::string str(const char *name) const
	{
		// "(none)" stands for an absent member and "(null)" for one that is JSON null, so a test
		// can tell the two apart.
		const char *v = json_object_get_string_member_with_default(obj, name, "(none)");
		return v ? v : "(null)";
	}
	// The default -99 keeps a missing member from passing where 0 is expected.
	gint64 num(const char *name) const { return json_object_get_int_member_with_default(obj, name, -99); }
};

/* The content text parsed as the JSON it must be. */
JsonObject *parse_content(JsonParser *p, const std::string &content)
{
	// The returned object belongs to p, so the caller keeps p until it is done with the object.
	if (!json_parser_load_from_data(p, content.c_str(), -1, nullptr) || !JSON_NODE_HOLDS_OBJECT(json_parser_get_root(p)))
		return nullptr;
	return json_node_get_object(json_parser_get_root(p));
}

class Notifications : public ::testing::Test {
protected:
	// Declared before the paths: members are initialised in this order, and both paths are built
	// from root.
	tntest::TestRoot root{"com.tunelox.w-tunelox.server"};
	// The tests find the record by this exact file name, spelling included.
	std::string normal = root.file("run/notifications/TuneloxNotificationNomal.json");
	std::string ongoing = root.file("run/notifications/TuneloxNotificationOngoing.json");
};

} // namespace

// Follows one notification through its life: create, two updates, free, delete. The record file is
// read again after the steps, since the file and not the handle is what others see.
TEST_F(Notifications, PostUpdateAndDeleteLeaveTheRecords)
{
	notification_h n = tqc_noti_normal_create();
	ASSERT_NE(n, nullptr);
	{
		// Read before any tqc_noti_update: creating the notification already posts its record.
		Record r(normal);
		ASSERT_NE(r.obj, nullptr);
		EXPECT_EQ(r.num("layout"), NOTIFICATION_LY_NOTI_EVENT_SINGLE);
		EXPECT_EQ(r.num("type"), NOTIFICATION_TYPE_NOTI);
		EXPECT_EQ(r.num("sound"), NOTIFICATION_SOUND_TYPE_DEFAULT);
		EXPECT_EQ(r.num("vibration"), NOTIFICATION_VIBRATION_TYPE_DEFAULT);
		EXPECT_EQ(r.num("display_applist"), 0xf);
		// The launch target carries the extra FROM = "notification", the same pair
		// tqc_noti_check_from_noti accepts in a later test.
		JsonObject *launch = json_object_get_object_member(r.obj, "launch");
		ASSERT_NE(launch, nullptr);
		EXPECT_STREQ(json_object_get_string_member(launch, "app_id"), "com.tunelox.w-tunelox");
		EXPECT_STREQ(json_object_get_string_member(json_object_get_object_member(launch, "extra"), "FROM"),
			     "notification");
	}
	tqc_noti_set_title_text(n, "Offline");
	// Without a launch text the content has no launch_option at all, and the 0 becomes
	// "always_wear":0. The text id goes to the separate member content_key.
	tqc_noti_set_content_text(n, "Downloading done", nullptr, 0, "IDS_DONE");
	tqc_noti_update(n);
	{
		Record r(normal);
		ASSERT_NE(r.obj, nullptr);
		EXPECT_EQ(r.str("title"), "Offline");
		EXPECT_EQ(r.str("content_key"), "IDS_DONE");
		// Compared as text, so member order and the lack of spaces count too.
		EXPECT_EQ(r.str("content"),
			  "{\"model_info\":\"tizen_public\",\"manifest_version\":1,\"category\":1,"
			  "\"text_content\":{\"plain_text\":\"Downloading done\"},\"always_wear\":0}");
	}
	// The second call replaces the content as a whole; now launch_option appears, ahead of
	// text_content, and always_wear is 1.
	tqc_noti_set_content_text(n, "3 of 9", "Open", 1, nullptr);
	tqc_noti_update(n);
	EXPECT_EQ(Record(normal).str("content"),
		  "{\"model_info\":\"tizen_public\",\"manifest_version\":1,\"category\":1,"
		  "\"launch_option\":{\"plain_text\":\"Open\"},\"text_content\":{\"plain_text\":\"3 of 9\"},"
		  "\"always_wear\":1}");
	// Freeing releases the handle and leaves the record; removing the record takes one of the
	// delete calls.
	tqc_noti_free(n);
	EXPECT_NE(Record(normal).obj, nullptr) << "freeing the handle keeps it posted";

	/* Another process sees the record. */
	hostctl_result ls = run_hostctl({"records"});
	EXPECT_NE(ls.out.find("notifications/TuneloxNotificationNomal.json"), std::string::npos) << ls.out;

	tqc_noti_delete_all_ongoing(); /* none posted: nothing happens */
	EXPECT_NE(Record(normal).obj, nullptr);
	tqc_noti_delete_all_normal();
	// read_file gives an empty text for a file that is gone.
	EXPECT_EQ(tntest::read_file(normal), "");
}

// An ongoing notification outlives its handle, so a second create has to pick up the posted one
// instead of starting over.
TEST_F(Notifications, OngoingIsReusedWhilePosted)
{
	notification_h first = tqc_noti_ongoing_create();
	ASSERT_NE(first, nullptr);
	// The progress serves as a marker: it shows below whether the second create kept the posted
	// record.
	tqc_noti_set_progress(first, 0.5);
	tqc_noti_update(first);
	EXPECT_EQ(Record(ongoing).num("layout"), NOTIFICATION_LY_ONGOING_EVENT);
	EXPECT_EQ(Record(ongoing).num("sound"), NOTIFICATION_SOUND_TYPE_NONE);
	tqc_noti_free(first);

	notification_h second = tqc_noti_ongoing_create();
	ASSERT_NE(second, nullptr);
	EXPECT_TRUE(root.log_has("use previous noti"));
	// Read after the second create but before any update, so the 0.5 can come from the first
	// notification alone.
	Record r(ongoing);
	ASSERT_NE(r.obj, nullptr);
	EXPECT_DOUBLE_EQ(json_object_get_double_member(r.obj, "progress"), 0.5) << "the posted one, not a new one";
	// Unlike the free above, delete takes the posted record away.
	tqc_noti_delete(second);
	EXPECT_EQ(tntest::read_file(ongoing), "");
}

// Texts holding JSON syntax must come back unchanged from both levels of the record, the title
// from the outer one and the content from the JSON nested in it.
TEST_F(Notifications, QuotesAndBracesStayValidJson)
{
	notification_h n = tqc_noti_normal_create();
	ASSERT_NE(n, nullptr);
	const char *content = "Playlist \"Best {of} 2024\" \\ done";
	// Pasted in unescaped, this text would close the surrounding object and open another.
	const char *launch = "}{\"x\":1}";
	tqc_noti_set_title_text(n, "A \"title\" {x}");
	tqc_noti_set_content_text(n, content, launch, 0, nullptr);
	tqc_noti_update(n);
	tqc_noti_free(n);

	Record r(normal);
	ASSERT_NE(r.obj, nullptr) << "the record stays valid JSON";
	EXPECT_EQ(r.str("title"), "A \"title\" {x}");
	JsonParser *p = json_parser_new();
	// The content is JSON inside a JSON string: r.str removes the outer escaping and parse_content
	// parses what is left.
	JsonObject *c = parse_content(p, r.str("content"));
	ASSERT_NE(c, nullptr) << r.str("content");
	EXPECT_STREQ(json_object_get_string_member(json_object_get_object_member(c, "text_content"), "plain_text"),
		     content);
	EXPECT_STREQ(json_object_get_string_member(json_object_get_object_member(c, "launch_option"), "plain_text"),
		     launch);
	EXPECT_EQ(json_object_get_int_member(c, "always_wear"), 0);
	// Released last, since c and the strings read from it belong to p.
	g_object_unref(p);
}

// The check looks at the value of FROM, not just its presence: no extra and "widget" are refused,
// "notification" is accepted. A null handle counts as not from a notification.
TEST_F(Notifications, LaunchFromNotificationIsRecognised)
{
	app_control_h ac = nullptr;
	ASSERT_EQ(app_control_create(&ac), APP_CONTROL_ERROR_NONE);
	EXPECT_FALSE(tqc_noti_check_from_noti(ac));
	app_control_add_extra_data(ac, "FROM", "widget");
	EXPECT_FALSE(tqc_noti_check_from_noti(ac));
	app_control_add_extra_data(ac, "FROM", "notification");
	EXPECT_TRUE(tqc_noti_check_from_noti(ac));
	app_control_destroy(ac);
	EXPECT_FALSE(tqc_noti_check_from_noti(nullptr));

	// A null handle is rejected with a log line, which is the visible effect here as the call's
	// result is not used.
	tqc_noti_update(nullptr);
	EXPECT_TRUE(root.log_has("INVALID PARAM RETURN"));
	tqc_noti_debug("hello");
	EXPECT_TRUE(root.log_has("show noti debug : hello"));
}

/* Both notifications show the main program's icon as the registry names it;
 * a program without one gives a notification without an icon. */
TEST_F(Notifications, CarryTheMainProgramsIcon)
{
	// Registered without an icon first, to get the case of a record that lacks the member.
	ASSERT_EQ(0, tnhost_registry_add("com.tunelox.w-tunelox", "/bin/true", "ui", "com.tunelox.w-tunelox", "1.0.0"));
	notification_h n = tqc_noti_normal_create();
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(Record(normal).str("icon"), "(none)"); /* no icon member */
	tqc_noti_delete(n);

	std::string icon = root.file("apps/w-tunelox/res/w-tunelox.png");
	ASSERT_EQ(0, tnhost_registry_set_icon("com.tunelox.w-tunelox", icon.c_str()));
	// An unknown id is refused with -ENOENT, and the icon set just before stays in force, as the
	// records below show.
	EXPECT_EQ(-ENOENT, tnhost_registry_set_icon("com.tunelox.no-such-app", icon.c_str()));
	// A new notification is created after the registry change, because the icon is checked as part
	// of what create posts.
	n = tqc_noti_normal_create();
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(Record(normal).str("icon"), icon);
	notification_h o = tqc_noti_ongoing_create();
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(Record(ongoing).str("icon"), icon);
	tqc_noti_delete(n);
	tqc_noti_delete(o);
}
