/* The error singleton: presents an error as a pop-up or as the full error
 * page (TnErrorView) on the content naviframe, and clears it again.
 *
 * Types are plain ints: 0 no error; above 17 counts as 17; 1-4, 12 and 13
 * are full pages, the rest pop-ups. Types 1-11 post TN_EVENT_ERROR_TYPE_n
 * before they are shown; clearing a shown error posts
 * TN_EVENT_ERROR_CLEARED. Main loop only. */
#ifndef TN_ERROR_CORE_H
#define TN_ERROR_CORE_H

#include <Evas.h>
#include <TSingleton.h>

class TnErrorCore : public TSingleton<TnErrorCore> {
public:
	~TnErrorCore() override;

	/* Null: the view manager's naviframe. Optional: show() fetches it. */
	void init(Evas_Object *navi);
	/* Presents (code > 0) or clears (code 0) an error. info is the
	 * information text (a message id or text; copied). stack false empties
	 * the content naviframe before a page is pushed. */
	void show(int code, const char *info, bool stack);
	/* A message pop-up over the top view; main and sub are message ids or
	 * texts, translated by the pop-up. timeout in seconds, 0 or less: until
	 * tapped. */
	void showMessage(const char *main, const char *sub, double timeout);

private:
	friend class TSingleton<TnErrorCore>;
	TnErrorCore();

	int __convertType(int type);
	void __sendEventMessage(int type);
	void __showPopUp(const char *info);
	void __showView(const char *info);

	Evas_Object *__navi = nullptr;
	int __errorType = 0;
	int m_presentation = 1; /* 1 pop-up, 2 full error view */
	char *m_info = nullptr;
	bool m_shown = false;
};

#endif
