/* Privacy privilege manager over state/privacy.ini: the user's choices per
 * privilege and the answers to pending questions (see the header). */
#include "privacy_privilege_manager.h"

#include <Ecore.h>
#include <dlog.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#define TAG "TNHOST"

namespace {

struct ppm_question {
	std::string privilege;
	ppm_request_response_cb cb;
	void *data;
};

/* Open questions; answered from a zero timer or the state watch. Never
 * destroyed: a question still open when the program ends holds its
 * caller's data to the end, as the device's manager does (destroyed with
 * the other statics, the list would drop the last reference to it). */
std::vector<ppm_question> &ppm_open = *new std::vector<ppm_question>();
unsigned ppm_watch_id;
Ecore_Timer *ppm_timer;

std::string _ppm_get(const std::string &key)
{
	char *v = tnhost_state_get("privacy", NULL, key.c_str());
	std::string s = v ? v : "";
	free(v);
	return s;
}

/* Delivers every question whose answer is written. A callback may ask
 * again: the open list is taken apart before any callback runs. */
void _ppm_answer_ready(void)
{
	/* each question with the answer read for it, read once */
	std::vector<std::pair<ppm_question, std::string>> ready;
	for (size_t i = 0; i < ppm_open.size();) {
		std::string answer = _ppm_get("answer." + ppm_open[i].privilege);
		if (answer.empty()) {
			i++;
			continue;
		}
		ready.emplace_back(ppm_open[i], answer);
		ppm_open.erase(ppm_open.begin() + i);
	}
	if (ppm_open.empty() && ppm_watch_id) {
		tnhost_state_unwatch(ppm_watch_id);
		ppm_watch_id = 0;
	}
	for (const auto &r : ready) {
		const ppm_question &q = r.first;
		const std::string &answer = r.second;
		ppm_call_cause_e cause = PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ANSWER;
		ppm_request_result_e result = PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_ONCE;
		if (answer == "allow_forever") {
			result = PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_ALLOW_FOREVER;
			tnhost_state_set("privacy", NULL, q.privilege.c_str(), "allow");
		} else if (answer == "deny_forever") {
			result = PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_DENY_FOREVER;
			tnhost_state_set("privacy", NULL, q.privilege.c_str(), "deny");
		} else if (answer != "deny_once") {
			dlog_print(DLOG_ERROR, TAG, "privacy.ini: answer.%s=\"%.32s\" is no answer", q.privilege.c_str(),
				   answer.c_str());
			cause = PRIVACY_PRIVILEGE_MANAGER_CALL_CAUSE_ERROR;
		}
		q.cb(cause, result, q.privilege.c_str(), q.data);
	}
}

Eina_Bool _ppm_timer_cb(void *)
{
	ppm_timer = NULL;
	_ppm_answer_ready();
	return ECORE_CALLBACK_CANCEL;
}

void _ppm_state_changed(const char *, void *) { _ppm_answer_ready(); }

} // namespace

int ppm_check_permission(const char *privilege, ppm_check_result_e *result)
{
	if (!privilege || !*privilege || !result)
		return PRIVACY_PRIVILEGE_MANAGER_ERROR_INVALID_PARAMETER;
	std::string v = _ppm_get(privilege);
	if (v.empty() || v == "allow")
		*result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW;
	else if (v == "deny")
		*result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY;
	else if (v == "ask")
		*result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK;
	else {
		dlog_print(DLOG_ERROR, TAG, "privacy.ini: %s=\"%.32s\" is not allow, deny or ask", privilege, v.c_str());
		return PRIVACY_PRIVILEGE_MANAGER_ERROR_IO_ERROR;
	}
	return PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE;
}

int ppm_request_permission(const char *privilege, ppm_request_response_cb callback, void *user_data)
{
	if (!privilege || !*privilege || !callback)
		return PRIVACY_PRIVILEGE_MANAGER_ERROR_INVALID_PARAMETER;
	for (const ppm_question &q : ppm_open)
		if (q.privilege == privilege)
			return PRIVACY_PRIVILEGE_MANAGER_ERROR_ALREADY_IN_PROGRESS;
	if (!ppm_watch_id) {
		ppm_watch_id = tnhost_state_watch("privacy", _ppm_state_changed, NULL);
		if (!ppm_watch_id) {
			dlog_print(DLOG_ERROR, TAG, "privacy: cannot watch state/privacy.ini");
			return PRIVACY_PRIVILEGE_MANAGER_ERROR_IO_ERROR;
		}
	}
	ppm_open.push_back({privilege, callback, user_data});
	/* An answer written already still comes after the call returns. */
	if (!ppm_timer)
		ppm_timer = ecore_timer_add(0.0, _ppm_timer_cb, NULL);
	return PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE;
}
