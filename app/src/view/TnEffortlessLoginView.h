/* The effortless-login progress view, view name
 * "tunelox_effortless_login_view". Origin 2 starts the login itself when
 * pushed. Main loop only. */
#ifndef TN_EFFORTLESS_LOGIN_VIEW_H
#define TN_EFFORTLESS_LOGIN_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

class TnEffortlessLoginView : public app_assist::WContentViewController, public EventListener {
public:
	explicit TnEffortlessLoginView(int origin);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnEffortlessLoginView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	static bool __RotaryCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
	bool __pinBranch() const;
	/* The failure and cancel outcomes; withMessage for a failure. */
	void __fail(bool withMessage);
	void __handOver();

	Evas_Object *m_layout = nullptr;
	int m_origin;
	bool m_restoreMiniPlayer = true;
};

#endif
