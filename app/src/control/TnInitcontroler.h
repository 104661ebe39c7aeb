/* The loading screen: the logo animation shown in the main layout's
 * "elm.swallow.init" until the service's state allows more. Main loop
 * only. */
#ifndef TN_INITCONTROLER_H
#define TN_INITCONTROLER_H

#include <WUiTimer.h>
#include <WViewController.h>

class TnInitcontroler : public app_assist::WViewController {
public:
	TnInitcontroler();

	void createLayout(Evas_Object *parent);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnInitcontroler() override;

private:
	void __loadAnimation();

	Evas_Object *m_layout = nullptr;
	app_assist::WUiTimerWeakPtr m_animationTimer;
	int m_frameIndex = 0; /* 0-79 */
};

#endif
