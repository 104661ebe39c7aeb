/* Notifications as records under run/notifications/. */
#include <app_control.h>
#include <notification.h>

#include "test_root.h"

#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <string>

// Follows one notification through its life and checks the API's return codes against the JSON
// file it leaves under the test root. Tag t1 names the record t1.json, so two handles with that
// tag share one file: the one that posted it and the one loaded back from it. The order of calls
// matters, since update and delete need a posted record and post needs a tag.
TEST(Notification, RecordsFollowPostUpdateAndDelete)
{
	tntest::TestRoot root("tn.test.app-peer");
	const std::string rec = root.file("run/notifications/t1.json");
	notification_h n = notification_create(NOTIFICATION_TYPE_ONGOING);
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(notification_post(n), NOTIFICATION_ERROR_INVALID_PARAMETER) << "no tag";
	for (const char *bad : {"", ".", "..", ".hidden", "a/b"})
		EXPECT_EQ(notification_set_tag(n, bad), NOTIFICATION_ERROR_INVALID_PARAMETER) << bad;
	ASSERT_EQ(notification_set_tag(n, "t1"), 0);
	// The tag is set but nothing has been posted yet, so there is no record to update.
	EXPECT_EQ(notification_update(n), NOTIFICATION_ERROR_NOT_EXIST_ID);
	EXPECT_EQ(notification_set_text(n, NOTIFICATION_TEXT_TYPE_TITLE, "say \"hi\" {}\n", "K", NOTIFICATION_VARIABLE_TYPE_NONE), 0);
	app_control_h ac = nullptr;
	app_control_create(&ac);
	app_control_set_app_id(ac, "some.app");
	app_control_add_extra_data(ac, "FROM", "notification");
	EXPECT_EQ(notification_set_launch_option(n, NOTIFICATION_LAUNCH_OPTION_APP_CONTROL, ac), 0);
	// Destroyed before the post, so the FROM check further down passes only if the notification
	// kept the launch data itself.
	app_control_destroy(ac);
	ASSERT_EQ(notification_post(n), 0);

	JsonParser *p = json_parser_new();
	ASSERT_TRUE(json_parser_load_from_file(p, rec.c_str(), nullptr)) << tntest::read_file(rec);
	JsonObject *o = json_node_get_object(json_parser_get_root(p));
	EXPECT_STREQ(json_object_get_string_member(o, "title"), "say \"hi\" {}\n");
	EXPECT_STREQ(json_object_get_string_member(o, "posted_by"), "tn.test.app-peer");
	EXPECT_EQ(json_object_get_int_member(o, "type"), NOTIFICATION_TYPE_ONGOING);
	// The parser owns the root node and its object, so it is released only after the last read
	// through o.
	g_object_unref(p);

	/* Loaded back by tag, with its launch option, and updated. */
	notification_h again = notification_load_by_tag("t1");
	ASSERT_NE(again, nullptr);
	const char *title = nullptr;
	notification_get_text(again, NOTIFICATION_TEXT_TYPE_TITLE, &title);
	EXPECT_STREQ(title, "say \"hi\" {}\n");
	EXPECT_EQ(notification_set_progress(again, 0.25), 0);
	// The refused 2.0 must not replace the 0.25 set before it, which is what the update then
	// writes.
	EXPECT_EQ(notification_set_progress(again, 2.0), NOTIFICATION_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(notification_update(again), 0);
	EXPECT_NE(tntest::read_file(rec).find("\"progress\" : 0.25"), std::string::npos) << tntest::read_file(rec);
	EXPECT_NE(tntest::read_file(rec).find("\"FROM\" : \"notification\""), std::string::npos);

	EXPECT_EQ(notification_delete(again), 0);
	EXPECT_EQ(tntest::read_file(rec), "");
	// This handle still carries tag t1, but the delete through the other handle has already
	// removed the shared record.
	EXPECT_EQ(notification_delete(n), NOTIFICATION_ERROR_NOT_EXIST_ID);
	EXPECT_EQ(notification_load_by_tag("t1"), nullptr);
	notification_free(again);
	notification_free(n);

	/* A damaged record loads as nothing, logged. */
	FILE *f = fopen(root.file("run/notifications/bad.json").c_str(), "w");
	// The text ends where the value should be, so it cannot parse as JSON.
	fputs("{\"tag\": ", f);
	fclose(f);
	EXPECT_EQ(notification_load_by_tag("bad"), nullptr);
	EXPECT_TRUE(root.log_has("notification record"));
}
