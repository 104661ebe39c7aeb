/*
 * Tracks how far an effortless login has got: a request or cancel sets the state at once, and
 * login events from the dispatcher overwrite it later.
 */
#include "TnEffortlessLoginData.h"

#include "TnAppEvent.h"
#include "TnLog.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <tqc-client-request.h>

TnEffortlessLoginData::TnEffortlessLoginData()
{
	EventDispatcher::getInstance()->attach(this);
}

TnEffortlessLoginData::~TnEffortlessLoginData()
{
	EventDispatcher::getInstance()->detach(this);
}

void TnEffortlessLoginData::requestLogin(int who)
{
	TN_LOGI("request effortless Login");
	origin = who;
	// Set before the client call, so a state that an event brings during that call is not
	// overwritten with 1.
	status = 1;
	tn_client_request_effortless_start(true);
}

void TnEffortlessLoginData::cancelLogin()
{
	status = 0;
	tn_client_request_efforless_login_cancel();
}

void TnEffortlessLoginData::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case TN_EVENT_EFFORTLESS_AUTH_CODE:
		status = 2;
		break;
	case TN_EVENT_EFFORTLESS_LOGIN_SUCCESS:
		status = 3;
		break;
	case TN_EVENT_EFFORTLESS_NO_ACCOUNT_LINKED:
		status = 4;
		break;
	case TN_EVENT_EFFORTLESS_LOGIN_FAILED:
	case TN_EVENT_EFFORTLESS_LOGIN_CANCELED:
		status = 5;
		break;
	default:
		break;
	}
}
