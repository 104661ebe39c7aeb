/* Package information, app metadata walks and the account database
 * fixture, read from a test root's registry and state files. */
#include <account.h>
#include <app_control.h>
#include <app_info.h>
#include <package_manager.h>
#include <tnhost.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "test_root.h"

// Fills a fresh test root through the tnhost calls, then reads it back through the public package,
// app and account APIs. The walks hand each entry to a callback that collects it in a caller's
// vector through the void pointer, and whose return value decides whether the walk goes on.
// Expected lists are compared in full where order matters, so entries must be added in the order
// the tests expect.
TEST(PackageInfo, InstalledAppsByTypeAndWalkStops)
{
	tntest::TestRoot root;
	// The package is never registered by itself; it is found because these three apps name it.
	tnhost_registry_add("tn.pkg.ui", "/bin/true", "ui", "tn.pkg", "1.0.0");
	tnhost_registry_add("tn.pkg.svc1", "/bin/true", "service", "tn.pkg", "1.0.0");
	tnhost_registry_add("tn.pkg.svc2", "/bin/true", "service", "tn.pkg", "1.0.0");
	package_info_h h = nullptr;
	EXPECT_EQ(package_info_create("tn.nothing", &h), PACKAGE_MANAGER_ERROR_NO_SUCH_PACKAGE);
	ASSERT_EQ(package_info_create("tn.pkg", &h), PACKAGE_MANAGER_ERROR_NONE);
	struct Walk {
		std::vector<std::string> ids;
		size_t stop_after;
	};
	auto cb = [](package_info_app_component_type_e, const char *id, void *d) {
		Walk *w = static_cast<Walk *>(d);
		w->ids.push_back(id);
		// Tested after the push, so stop_after is the number of ids kept: with 1, the first id
		// gives 1 < 1, which is false, and the walk ends.
		return w->ids.size() < w->stop_after;
	};
	// A limit of 10 is above the three registered apps, so only the walk into first is cut short.
	Walk services{{}, 10}, first{{}, 1}, all{{}, 10};
	package_info_foreach_app_from_package(h, PACKAGE_INFO_APP_COMPONENT_TYPE_SERVICE, cb, &services);
	package_info_foreach_app_from_package(h, PACKAGE_INFO_APP_COMPONENT_TYPE_SERVICE, cb, &first);
	package_info_foreach_app_from_package(h, PACKAGE_INFO_APP_COMPONENT_TYPE_ALL, cb, &all);
	EXPECT_EQ(services.ids, (std::vector<std::string>{"tn.pkg.svc1", "tn.pkg.svc2"}));
	EXPECT_EQ(first.ids, (std::vector<std::string>{"tn.pkg.svc1"}));
	EXPECT_EQ(all.ids.size(), 3u);
	package_info_destroy(h);

	/* Metadata in registry order; false stops the walk. */
	tnhost_registry_set_metadata("tn.pkg.svc1", "level", "4");
	tnhost_registry_set_metadata("tn.pkg.svc1", "other", "x");
	app_info_h info = nullptr;
	ASSERT_EQ(app_info_create("tn.pkg.svc1", &info), APP_MANAGER_ERROR_NONE);
	std::vector<std::string> keys;
	app_info_foreach_metadata(
		info,
		[](const char *k, const char *, void *d) {
			static_cast<std::vector<std::string> *>(d)->push_back(k);
			// Stops after the first key, so "other" must not show up in keys.
			return false;
		},
		&keys);
	EXPECT_EQ(keys, (std::vector<std::string>{"level"}));
	app_info_destroy(info);

	/* A launch to an unknown app id: app not found, no reply ever. */
	app_control_h a = nullptr;
	app_control_create(&a);
	app_control_set_app_id(a, "tn.nothing");
	EXPECT_EQ(app_control_send_launch_request(a, nullptr, nullptr), APP_CONTROL_ERROR_APP_NOT_FOUND);
	app_control_destroy(a);
}

// Accounts are groups named "account N" in the account state, and a query must return those of one
// package in the order they were added.
TEST(AccountDatabase, QueryByPackageInFileOrder)
{
	tntest::TestRoot root;
	auto add = [](int n, const char *pkg, const char *user, const char *def) {
		std::string g = "account " + std::to_string(n);
		tnhost_state_set("account", g.c_str(), "package", pkg);
		// A null user or default leaves the key out altogether, which is how the accounts without
		// a name or mark are made.
		if (user)
			tnhost_state_set("account", g.c_str(), "user_name", user);
		if (def)
			tnhost_state_set("account", g.c_str(), "custom.default", def);
	};
	auto cb = [](account_h acc, void *d) {
		auto *out = static_cast<std::vector<std::string> *>(d);
		char *name = nullptr, *mark = nullptr;
		account_get_user_name(acc, &name);
		int r = account_get_custom(acc, "default", &mark);
		// mark is read only when the lookup succeeded, and a missing name becomes "(none)", so no
		// null reaches std::string.
		out->push_back(std::string(name ? name : "(none)") + "/" + (r == 0 ? mark : "-"));
		free(name);
		free(mark);
		// Ends the query at the second match: account 2 belongs to another package, accounts 1 and
		// 3 fill the list, and account 4 is not reached.
		return out->size() < 2;
	};
	std::vector<std::string> got;
	// got is not cleared before the next query, so this one must leave it empty too.
	EXPECT_EQ(account_query_account_by_package_name(cb, "tn.acc", &got), ACCOUNT_ERROR_RECORD_NOT_FOUND);
	add(1, "tn.acc", "a@x", nullptr);
	add(2, "tn.other", "o@x", "true");
	add(3, "tn.acc", nullptr, "true");
	add(4, "tn.acc", "c@x", nullptr);
	ASSERT_EQ(account_query_account_by_package_name(cb, "tn.acc", &got), ACCOUNT_ERROR_NONE);
	EXPECT_EQ(got, (std::vector<std::string>{"a@x/-", "(none)/true"}));

	// Set with no group name, this makes the query fail although matching accounts are still
	// there.
	tnhost_state_set("account", nullptr, "error", "-16777200");
	got.clear();
	EXPECT_EQ(account_query_account_by_package_name(cb, "tn.acc", &got), ACCOUNT_ERROR_DATABASE_BUSY);
	EXPECT_TRUE(got.empty());
	// The forced error is still set, so this result shows that the null callback is refused first.
	EXPECT_EQ(account_query_account_by_package_name(nullptr, "tn.acc", &got), ACCOUNT_ERROR_INVALID_PARAMETER);
}
