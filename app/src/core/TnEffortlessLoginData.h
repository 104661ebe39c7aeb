/* The effortless-login state of the program, followed from the application
 * events 1035-1039 for the program's whole life.
 *
 * status: 0 idle or cancelled, 1 requested, 2 auth code received,
 * 3 succeeded, 4 no account linked, 5 failed or cancelled.
 * origin (who asked last): 0 the main layout, 1 the login-needed
 * information view, 2 the effortless-login view.
 * Main loop only. */
#ifndef TN_EFFORTLESS_LOGIN_DATA_H
#define TN_EFFORTLESS_LOGIN_DATA_H

#include <EventListener.h>
#include <TSingleton.h>

class TnEffortlessLoginData : public EventListener, public TSingleton<TnEffortlessLoginData> {
public:
	~TnEffortlessLoginData() override;

	void requestLogin(int origin);
	void cancelLogin();
	void onEvent(EventMessage msg) override;

	int status = 0;
	int origin = 0;

private:
	friend class TSingleton<TnEffortlessLoginData>;
	TnEffortlessLoginData();
};

#endif
