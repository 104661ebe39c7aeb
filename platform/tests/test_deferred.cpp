/* json-glib, GIO and SQLite through the deferred forwarders: this program
 * links only the forwarding archive, so no library is mapped until its
 * first call, which loads it and gets the library's own answer; first calls
 * made by several threads at once all get it too. */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <json-glib/json-glib.h>
#include <sqlite3.h>

#include <link.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

namespace {

int mapped_count(const char *soname_prefix)
{
	struct query {
		const char *prefix;
		int n;
	} q = {soname_prefix, 0};
	dl_iterate_phdr(
		[](struct dl_phdr_info *info, size_t, void *data) {
			query *q = (query *)data;
			const char *base = strrchr(info->dlpi_name, '/');
			base = base ? base + 1 : info->dlpi_name;
			if (strncmp(base, q->prefix, strlen(q->prefix)) == 0)
				q->n++;
			return 0;
		},
		&q);
	return q.n;
}

std::string member_of(const char *json, const char *member)
{
	JsonParser *parser = json_parser_new();
	std::string out = "(unparsed)";
	if (json_parser_load_from_data(parser, json, -1, NULL)) {
		JsonObject *o = json_node_get_object(json_parser_get_root(parser));
		out = json_object_get_string_member_with_default(o, member, "(none)");
	}
	g_object_unref(parser);
	return out;
}

} // namespace

TEST(DeferredGlib, ALibraryIsMappedByItsFirstCallAndAnswersAsItself)
{
	/* A direct link to either library would defeat the point. */
	ASSERT_EQ(0, mapped_count("libjson-glib-1.0.so")) << "json-glib is linked, not deferred";
	ASSERT_EQ(0, mapped_count("libgio-2.0.so")) << "GIO is linked, not deferred";

	EXPECT_EQ("b", member_of("{\"a\": \"b\"}", "a"));
	EXPECT_EQ("(none)", member_of("{\"a\": \"b\"}", "c"));
	EXPECT_EQ("(unparsed)", member_of("{\"a\": ", "a"));
	EXPECT_EQ(1, mapped_count("libjson-glib-1.0.so"));

	/* Errors carry the library's own domains and messages. */
	GError *error = NULL;
	JsonParser *parser = json_parser_new();
	EXPECT_FALSE(json_parser_load_from_file(parser, "/nonexistent/map.json", &error));
	ASSERT_NE(nullptr, error);
	EXPECT_EQ(G_FILE_ERROR, error->domain);
	EXPECT_NE(nullptr, strstr(error->message, "/nonexistent/map.json"));
	g_clear_error(&error);
	g_object_unref(parser);

	/* No bus at that address: GIO's own failure. */
	setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
	GCancellable *cancel = g_cancellable_new();
	EXPECT_EQ(nullptr, g_bus_get_sync(G_BUS_TYPE_SYSTEM, cancel, &error));
	ASSERT_NE(nullptr, error);
	EXPECT_EQ(G_IO_ERROR, error->domain) << error->message;
	g_clear_error(&error);
	g_object_unref(cancel);
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
	EXPECT_EQ(1, mapped_count("libgio-2.0.so"));
}

TEST(DeferredGlib, FirstCallsFromSeveralThreadsAtOnceAllGetTheirAnswer)
{
	const int kThreads = 8;
	std::vector<std::string> got(kThreads);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; i++)
		threads.emplace_back([i, &got] {
			/* Builders and generators: calls the first test made none of. */
			JsonBuilder *b = json_builder_new();
			json_builder_begin_object(b);
			json_builder_set_member_name(b, "n");
			json_builder_add_int_value(b, i);
			json_builder_end_object(b);
			JsonNode *root = json_builder_get_root(b);
			JsonGenerator *gen = json_generator_new();
			json_generator_set_root(gen, root);
			gchar *text = json_generator_to_data(gen, NULL);
			got[i] = text;
			g_free(text);
			g_object_unref(gen);
			json_node_unref(root);
			g_object_unref(b);
		});
	for (std::thread &t : threads)
		t.join();
	for (int i = 0; i < kThreads; i++)
		EXPECT_EQ("{\"n\":" + std::to_string(i) + "}", got[i]);
}

TEST(DeferredSqlite, TheFormatterIsMappedByItsFirstCallAndTakesItsArguments)
{
	ASSERT_EQ(0, mapped_count("libsqlite3.so")) << "SQLite is linked, not deferred";
	char *quoted = sqlite3_mprintf("%q|%d|%s", "it's 'here'", 42, "end");
	ASSERT_NE(nullptr, quoted);
	EXPECT_STREQ("it''s ''here''|42|end", quoted);
	sqlite3_free(quoted);
	EXPECT_EQ(1, mapped_count("libsqlite3.so"));
}
