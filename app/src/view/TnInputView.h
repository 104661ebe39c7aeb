/* The text input page of the login screen: an entry; the return key hands
 * the text to the done callback and pops the page. Its entry controller
 * is TnEntry (TnEntry.h, over the framework's entry widget). Main loop
 * only. */
#ifndef TN_INPUT_VIEW_H
#define TN_INPUT_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

class TnEntry;

class TnInputView : public app_assist::WContentViewController, public EventListener {
public:
	typedef void (*DoneCallback)(void *userData, const char *text);

	/* isPassword: 0 the user name, 1 the password. */
	TnInputView(const char *initialText, int isPassword);

	void setDoneCallback(DoneCallback callback, void *userData);
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnInputView() override;
	void onPushed(Elm_Object_Item *item) override;
	void onBecomeTop() override;

private:
	static void __activatedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __textChangedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __inputClickCb(void *data, Evas_Object *obj, void *eventInfo);
	Evas_Object *__createLayout(Evas_Object *parent);

	Evas_Object *m_layout = nullptr;
	TnEntry *m_entry = nullptr;
	char *m_initialText = nullptr;
	int m_isPassword;
	DoneCallback m_doneCallback = nullptr;
	void *m_userData = nullptr;
	Contents::RotaryItem *m_rotaryItem = nullptr;
};

#endif
