/* The licence pages: 0 the Boost Software License, 1 the SIL Open Font
 * License. Main loop only. */
#ifndef TN_ABOUT_VIEW_H
#define TN_ABOUT_VIEW_H

#include <EventListener.h>
#include <View.h>

/* One class serves both licence pages: the number given at construction picks the texts, and page
   0 pushes a second instance for page 1. */
class TnAboutView : public Contents::View, public EventListener {
public:
	explicit TnAboutView(int page);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnAboutView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	void __appendList();

	static const char *const kBoostTitle;
	static const char *const kBoostText;
	static const char *const kOflTitle;
	static const char *const kOflText;

	/* Set by onCreateView and cleared in onDestroy. */
	Evas_Object *m_layout = nullptr;
	/* Also decides about the next button and the mini player's return. */
	int m_page;
};

#endif
