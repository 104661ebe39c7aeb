/* A screen base that hosts child controls in the parts of its layout and
 * puts buttons into its naviframe item's title.
 *
 * The part map is keyed by the part-name pointer: pass the same constant
 * text for a part each time. It holds weak handles only; the controls live
 * in the layout and die with it. Main loop only. */
#ifndef CONTENTS_VIEW_H
#define CONTENTS_VIEW_H

#include <WContentViewController.h>

#include <Elementary.h>

#include <map>
#include <memory>

namespace Contents {

/* Title button kinds of addViewButton. */
enum ViewButtonKind {
	VIEW_BUTTON_MORE = 1,	      /* "naviframe/more/default" in "toolbar_more_btn" */
	VIEW_BUTTON_TITLE_CANCEL = 2, /* "naviframe/title_cancel" in "title_left_btn" */
	VIEW_BUTTON_TITLE_DONE = 3,   /* "naviframe/title_done" in "title_right_btn" */
	VIEW_BUTTON_TITLE_LEFT = 4,   /* "naviframe/title_left" in "title_left_btn" */
	VIEW_BUTTON_TITLE_RIGHT = 5,  /* "naviframe/title_right" in "title_right_btn" */
	VIEW_BUTTON_BACK = 6,	      /* "naviframe/back_btn/default" in "elm.swallow.prev_btn" */
};

class View : public app_assist::WContentViewController {
public:
	View();

	/* Creates control in part of parent, destroying the part's earlier
	 * control first. False for a null argument. */
	bool attach(Evas_Object *parent, const char *part, app_assist::WViewController *control);
	/* Takes the part's control out and destroys it; true also when the part
	 * has none. */
	bool distach(Evas_Object *parent, const char *part);
	/* Destroys the control behind handle, if it still lives, and clears it. */
	static void destroyControl(std::weak_ptr<app_assist::WViewController> *handle);

	/* False with a critical log when the screen has no navi item (and, for
	 * the last two, when the part holds no button). */
	bool addViewButton(int kind, const char *text, Evas_Smart_Cb clicked, void *data);
	bool disableViewButton(int kind, bool disabled);
	bool delViewButton(int kind);
	bool setTitleVisible(bool visible);

	/* Refreshes what part shows; the base changes nothing. */
	virtual bool update(Evas_Object *parent, const char *part);

protected:
	void onBecomeTop() override;
	~View() override;

private:
	std::map<const char *, std::weak_ptr<app_assist::WViewController>> m_parts;
};

} // namespace Contents

#endif
