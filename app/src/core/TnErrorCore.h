/* The main program's one place where errors reach the user. An error type
 * becomes either a short pop-up over the current screen or a full error
 * page (TnErrorView, "tunelox_error_view") pushed on the content naviframe;
 * an application event tells the program which type shows
 * (TN_EVENT_ERROR_TYPE_1 ... _11), and show(0) clears it again
 * (TN_EVENT_ERROR_CLEARED). showMessage is the two-line notice pop-up.
 *
 * Types: 0 none; 1-4, 12, 13 an error page; 5-11 and every other type a
 * pop-up; above 17 counts as 17. Only 1-11 post a type event.
 *
 * Main loop only. */
#ifndef TN_ERROR_CORE_H
#define TN_ERROR_CORE_H

#include <TSingleton.h>

#include <Evas.h>

class TnErrorCore : public TSingleton<TnErrorCore> {
public:
	~TnErrorCore() override;

	/* Presentations of the last error. */
	enum { PRESENTATION_POPUP = 1, PRESENTATION_VIEW = 2 };

	/* Keeps navi (null: the view manager's naviframe). Optional: show
	 * fetches the naviframe itself. */
	void init(Evas_Object *navi);
	/* code 0 clears a shown error; any other code shows one. info (may be
	 * null) is a message id or a text. stack false empties the naviframe
	 * before an error page is pushed. */
	void show(int code, const char *info, bool stack);
	/* A pop-up over the top view with main over sub (message ids or texts,
	 * either may be null, not both); timeout in seconds, 0 or less: until
	 * tapped. */
	void showMessage(const char *main, const char *sub, double timeout);

	/* The error-page kind of a type, or -1 when the type shows as a
	 * pop-up. */
	static int viewTypeOf(int type);

private:
	friend class TSingleton<TnErrorCore>;
	TnErrorCore();

	int __convertType(int type);
	void __sendEventMessage(int type);
	void __showPopUp(const char *info);
	void __showView(const char *info);

	Evas_Object *__navi;
	int __errorType;
	int __presentation;
	char *__info;
	bool __shown;
};

#endif
