/* The round confirmation pop-up: a title and a text over a dismiss icon
 * button on the left and an accept icon button on the right. While it is
 * up it owns the bezel (a rotary-manager item of its own).
 *
 * Title and text are message ids translated with Contents::Utils::getString.
 * A button runs its handler, then the pop-up is destroyed; the destroy
 * handler runs last, whatever closed it (a button, the back key, its
 * owner). Show it with attachPopup on the controller it belongs to. Main
 * loop only; handlers run there. */
#ifndef CONFIRM_POPUP_H
#define CONFIRM_POPUP_H

#include <WPopupController.h>

#include <Elementary.h>

#include <functional>
#include <string>

class ConfirmPopup : public app_assist::WPopupController {
public:
	typedef std::function<void(void *)> Handler;

	ConfirmPopup();

	/* Null gives "". The icon groups are read from edjeFile, a path
	 * relative to the resource directory; textDomain is kept only. */
	void setContents(const char *title, const char *text, const char *textDomain, const char *leftIconGroup,
			 const char *rightIconGroup, const char *edjeFile);
	void setRightButtonCb(Handler func, void *value);
	void setLeftButtonCb(Handler func, void *value);
	void setDestroyCb(Handler func, void *value);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~ConfirmPopup() override;

	/* The title and text layout. */
	Evas_Object *__createContent(Evas_Object *parent);

private:
	void __addIconButton(const char *style, const std::string *iconGroup, Handler *handler, void **value);

	std::string m_title;
	std::string m_text;
	std::string m_textDomain;
	std::string m_leftIconGroup;
	std::string m_rightIconGroup;
	std::string m_edjeFile;
	Handler m_rightFunc;
	void *m_rightValue = nullptr;
	Handler m_leftFunc;
	void *m_leftValue = nullptr;
	Handler m_destroyFunc;
	void *m_destroyValue = nullptr;
};

#endif
