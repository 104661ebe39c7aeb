/* The search text-entry view: its done callback gets the text once, when
 * the view is popped. Main loop only. */
#ifndef TN_IME_DETAIL_VIEW_H
#define TN_IME_DETAIL_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>

#include <Ecore_IMF.h>
#include <Elementary.h>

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
	void __createTextEntry();
	void __removeBackHandler();
	static void __maxLengthCb(void *data, Evas_Object *obj, void *info);
	static void __doneKeyCb(void *data, Evas_Object *obj, void *info);
	static void __entryBackCb(void *data, Evas_Object *obj, void *info);
	static void __selectionStartCb(void *data, Evas_Object *obj, void *info);
	static void __selectionClearedCb(void *data, Evas_Object *obj, void *info);
	static void __sttDetailedEntryInputPanelEventCb(void *data, Ecore_IMF_Context *ctx, int value);
	static void __sttDetailedEntryDelCb(void *data, Evas *e, Evas_Object *obj, void *info);

	Evas_Object *m_layout = nullptr;
	Evas_Object *m_entry = nullptr;
	char *m_initialText = nullptr;
	DoneCallback m_doneCallback;
	void *m_callbackData = nullptr;
	bool mShowErrorPop = false;
	bool m_confirmed = false;
	/* The entry's input context, for its keyboard events. */
	Ecore_IMF_Context *m_imf = nullptr;
	Elm_Entry_Filter_Limit_Size m_limit;
};

#endif
