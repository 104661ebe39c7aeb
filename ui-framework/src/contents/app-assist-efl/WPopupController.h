/* A pop-up: title, a content (text, content controller or creator), up to
 * three buttons and a back-key handler, shown with attachPopup on the view
 * controller it belongs to, which creates it on the window's base layout.
 *
 * Handlers receive a keep-open flag, true on entry: leaving it true closes
 * the pop-up after the handler; setting it false keeps it open; a handler
 * may also destroy the pop-up itself. A button without a handler, and the
 * back key without a back handler, close the pop-up.
 *
 * Like every view controller it is owned by its pop-up object. Fill it
 * before it is attached: buttons cannot be added after creation. Main loop
 * only. */
#ifndef WPOPUP_CONTROLLER_H
#define WPOPUP_CONTROLLER_H

#include "WViewController.h"

#include <functional>
#include <string>

namespace app_assist {

class WPopupControllerImpl;

class WPopupController : public WViewController {
public:
	typedef std::function<void(bool *keepGoing)> ClickHandler;

	WPopupController();
	/* Either may be null. */
	WPopupController(const char *title, const char *content);

	/* Null clears. */
	void setTitle(const char *title);
	/* Sets (null clears) the text, and destroys a content controller set
	 * before. */
	void setContent(const char *text);
	/* Clears the text; destroys a different content controller set before.
	 * The controller is created inside the pop-up and dies with it. */
	void setContent(WViewController *content);
	/* Clears the text, destroys a content controller set before, keeps the
	 * creator (called with the pop-up object, returns the content). */
	void setContent(std::function<Evas_Object *(Evas_Object *popup)> creator);
	/* When set, every text is set as a translatable text of this domain. */
	void setTextDomain(const char *domain);
	/* The handler gets a flag: left true, the pop-up closes after it. */
	void setOnBack(ClickHandler onBack);
	/* Called with the pop-up widget before title and content are set. */
	void setOnPopupCreated(std::function<void(Evas_Object *popup)> onCreated);
	/* Adds the next button ("button1" to "button3" in order). A fourth is
	 * refused ("* Critical * Over the max button number! =%d") and false. */
	bool addButton(const char *text, ClickHandler onClicked,
		       std::function<void(Evas_Object *button)> onButtonCreated = nullptr);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~WPopupController() override;

private:
	friend class WPopupControllerImpl;
	WPopupControllerImpl *_pp;
};

} // namespace app_assist

#endif
