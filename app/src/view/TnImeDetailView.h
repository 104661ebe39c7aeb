/* The search text-entry view: its done callback gets the text once, when
 * the view is popped. Main loop only. */
#ifndef TN_IME_DETAIL_VIEW_H
#define TN_IME_DETAIL_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>

#include <functional>

class TnImeDetailView : public app_assist::WContentViewController, public EventListener {
public:
	/* text (plain UTF-8, null without entry; owned by the view), whether
	 * the done key was pressed, the data. */
	typedef std::function<void(const char *text, bool confirmed, void *data)> DoneCallback;

	explicit TnImeDetailView(const char *initialText);

	void setDoneCallback(DoneCallback callback, void *data);
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnImeDetailView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	Evas_Object *m_layout = nullptr;
	Evas_Object *m_entry = nullptr;
	char *m_initialText = nullptr;
	DoneCallback m_doneCallback;
	void *m_callbackData = nullptr;
	bool mShowErrorPop = false;
	bool m_confirmed = false;
};

#endif
