/* The start-up screen: the logo with a turning spinner, shown over the
 * main layout while the service gets its data. Main loop only. */
#ifndef TN_INIT_CONTROLER_H
#define TN_INIT_CONTROLER_H

#include <WUiTimer.h>
#include <WViewController.h>

#include <Elementary.h>

#include <string>

class TnInitcontroler : public app_assist::WViewController {
public:
	TnInitcontroler();

	/* The spinner's frames run 0 to 79 and start again. */
	static const int kFrameCount = 80;
	static int nextFrame(int frame) { return (frame + 1) % kFrameCount; }

protected:
	~TnInitcontroler() override;
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;

private:
	void createLayout(Evas_Object *parent);
	void __loadAnimation();
	void __showFrame();

	Evas_Object *m_layout = nullptr;
	/* the spinner's image, a member of the layout */
	Evas_Object *m_image = nullptr;
	std::string m_themePath;
	app_assist::WUiTimerWeakPtr m_timer;
	int m_frame = 0;
	/* Edje's cache of built groups before the spinner widened it; -1 when
	 * it was left as it was. */
	int m_savedGroupCache = -1;
};

#endif
