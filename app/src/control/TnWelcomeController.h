/* The first-use welcome screen: a text that depends on the paired phone
 * and one button that leads to the right login path. Leaving it records
 * that the user has seen it. Main loop only. */
#ifndef TN_WELCOME_CONTROLLER_H
#define TN_WELCOME_CONTROLLER_H

#include <WViewController.h>

#include <Elementary.h>

class TnWelcomeController : public app_assist::WViewController {
public:
	TnWelcomeController();

	/* Sets the text again in the current language. */
	void refreshView();

protected:
	~TnWelcomeController() override;
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;

private:
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);

	Evas_Object *m_layout = nullptr;
};

#endif
