/* The strip at the bottom of the main screen: the current track's title,
 * an equaliser that moves while music plays, and the offline word when
 * the watch plays offline in standalone mode. A tap calls the handler the
 * main layout set. It redraws on application events. Main loop only. */
#ifndef TN_MINI_PLAYER_H
#define TN_MINI_PLAYER_H

#include <EventListener.h>
#include <WUiTimer.h>
#include <WViewController.h>

#include <Elementary.h>

#include <Label.h>
#include <functional>
#include <string>

class TnMiniPlayer : public app_assist::WViewController, public EventListener {
public:
	TnMiniPlayer();

	void setClickedCb(std::function<void()> clickedCb);
	void onEvent(EventMessage msg) override;

protected:
	~TnMiniPlayer() override;
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	/* Runs after every tap; nothing here. */
	virtual void onClickedAfter();

private:
	void __createMiniControl();
	void __setVisible(bool visible);
	void update();
	void __updateTitle();
	void __updateSubTitle();
	void __updateTitleAnimation();
	void __setTitleText();
	void __createIcon();
	void __updateIconAnimation();
	void __showFrame(int index);
	static void __clickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);

	Evas_Object *parentLayout = nullptr;
	Evas_Object *layout = nullptr;
	Evas_Object *icon = nullptr;
	bool visible = false;
	app_assist::WUiTimerWeakPtr iconTimer;
	std::function<void()> clickedCb;
	/* The title label (living as long as its object in the layout), its
	 * object, and the text it shows. */
	Contents::Label *m_label = nullptr;
	Evas_Object *m_title = nullptr;
	std::string m_titleText;
	int m_frame = 0;
	bool m_frozen = false;
	bool m_oldPlatform = false;
};

#endif
