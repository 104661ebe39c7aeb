/* The mini player strip of the main layout: the equaliser animation, the
 * title and, offline, the offline text; a tap calls the handler the main
 * layout set. Main loop only. */
#ifndef TN_MINI_PLAYER_H
#define TN_MINI_PLAYER_H

#include <EventListener.h>
#include <WUiTimer.h>
#include <WViewController.h>

#include <functional>

class TnMiniPlayer : public app_assist::WViewController, public EventListener {
public:
	TnMiniPlayer();

	void setClickedCb(std::function<void()> clickedCb);
	void onEvent(EventMessage msg) override;
	/* Runs after every tap; empty here. */
	virtual void onClicked() {}

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnMiniPlayer() override;

private:
	void update();
	void __createMiniControl();
	void __createIcon();
	void __updateIconAnimation();

	Evas_Object *m_parentLayout = nullptr;
	Evas_Object *m_layout = nullptr;
	Evas_Object *m_icon = nullptr;
	bool m_visible = false;
	app_assist::WUiTimerWeakPtr m_iconTimer;
	std::function<void()> m_clickedCb;
};

#endif
