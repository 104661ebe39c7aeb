/* The layout a list shows when it has no content: title, text, main text
 * and help (sub) text, each a message id of the text domain when one is
 * given. With neither a text nor a sub text it adds a bottom button
 * ("IDS_TN_BROWSE_ON_PHONE") that calls the bottom-button function.
 *
 * Create it with the base class's create (parent, data). Main loop only. */
#ifndef CONTENTS_NO_CONTENT_WIDGET_H
#define CONTENTS_NO_CONTENT_WIDGET_H

#include <WViewController.h>

#include <Elementary.h>

#include <functional>

namespace Contents {

class NoContentWidget : public app_assist::WViewController {
public:
	/* Every text may be null; all are copied. */
	NoContentWidget(const char *text, const char *mainText, const char *subText, const char *textDomain,
			const char *title);

	/* The bottom button calls func with value. */
	void setBottomButtonCallback(std::function<void(void *)> func, void *value);

	/* The bottom button's "clicked" handler; data is the widget. */
	static void __noContentBottomBtnClickedCb(void *data, Evas_Object *obj, void *info);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~NoContentWidget() override;

private:
	void __setText(Evas_Object *layout, const char *part, const char *text);

	char *m_text = nullptr;
	char *m_mainText = nullptr;
	char *m_subText = nullptr;
	char *m_title = nullptr;
	char *m_textDomain = nullptr;
	std::function<void(void *)> m_clickFunc;
	void *m_clickValue = nullptr;
};

} // namespace Contents

#endif
