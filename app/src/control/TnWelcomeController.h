/* The welcome screen, shown once in the main layout's
 * "elm.swallow.welcome"; leaving it sets not_yet_premium_checked. Main loop
 * only. */
#ifndef TN_WELCOME_CONTROLLER_H
#define TN_WELCOME_CONTROLLER_H

#include <WViewController.h>

class TnWelcomeController : public app_assist::WViewController {
public:
	TnWelcomeController();

	/* Sets the text for the paired phone's kind (display language
	 * changes). */
	void refreshView();

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnWelcomeController() override;

private:
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);

	Evas_Object *m_layout = nullptr;
};

#endif
