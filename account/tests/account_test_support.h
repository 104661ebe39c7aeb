/* A host root for the account library's tests: this process as a client
 * app, the agent's package installed at a given API level, the stand-in
 * agent (tests/peers/account-agent) started on demand with a script. */
#ifndef ACCOUNT_TEST_SUPPORT_H
#define ACCOUNT_TEST_SUPPORT_H

#include <norvale_account.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace accounttest {

extern const char *kAgent;
extern const char *kClient;

struct AgentHost {
	tntest::TestRoot root;
	/* level: the agent's API-level metadata, NULL for none; client: this
	 * process's app id (NULL: none). */
	explicit AgentHost(const char *level = "5", const char *client = kClient);
	~AgentHost();
	/* The agent's script (read again for every request). */
	void script(const std::string &text);
	/* Starts the stand-in agent and waits until it listens. */
	bool start_agent();
	/* The agent's record lines, and those of rpc method n / operation word. */
	std::vector<std::string> records() const;
	std::vector<std::string> rpc_records(int method) const;
	std::vector<std::string> op_records(const std::string &word) const;
	/* The parcel of an rpc record, hex. */
	static std::string raw_of(const std::string &record);
	/* Removes the agent's app from its package: not installed. */
	void uninstall_agent();
	void set_profile(const char *profile);
	void add_account(int n, const char *user_name, const char *default_mark = nullptr,
			 const char *package = "com.norvale.tizen.norvale-account");
};

/* The outcome of one response callback. */
struct Answer {
	int calls = 0;
	int error = 0;
	norvale_account_h response = nullptr;
	~Answer();
	std::string str(int id) const;      /* "<-61>" style when unset */
	int boolean(int id) const;          /* 0, 1, or the error */
	int integer(int id) const;
};
void on_answer(int error, norvale_account_h response, void *user_data);

/* A connected handle: status of the last connect callback. */
struct Connection {
	norvale_account_h h = nullptr;
	int events = 0, error = -1, status = -1;
	int connect();                      /* 0 and waits for the callback */
	~Connection();
};

/* Hex of a parcel built by the test. */
std::string hex_of(void *parcel);

} // namespace accounttest

#endif
