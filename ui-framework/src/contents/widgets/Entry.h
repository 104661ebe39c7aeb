/* A single-line text entry with a start text, a maximum number of
 * characters and the smart callbacks "maxlength,reached", "activated",
 * "changed", "preedit,changed" and "clicked".
 *
 * A pop-up controller by descent, but its view is the entry itself: create
 * it with the base class's create (parent, data) and put getEvasObj where
 * it belongs. Texts in and out are UTF-8; the entry holds markup. A
 * password entry's text is never logged. Main loop only; callbacks run
 * there. */
#ifndef CONTENTS_ENTRY_H
#define CONTENTS_ENTRY_H

#include <WPopupController.h>

#include <Elementary.h>

#include <string>

namespace Contents {

class Entry : public app_assist::WPopupController {
public:
	/* style: null for "default" (copied). maxLength: characters; 0 or less
	 * for no limit. The callbacks are kept for delCallback; setCallback
	 * connects them. */
	Entry(const char *style, int maxLength, Evas_Smart_Cb maxLengthCb, Evas_Smart_Cb activatedCb,
	      Evas_Smart_Cb changedCb, Evas_Smart_Cb preeditCb);

	/* The text shown when the entry is created (null: ""); no effect on
	 * an entry already created. */
	void setEntryStr(const char *text);
	std::string getEntryStr() const;
	/* The current text as UTF-8, freed by the caller; null without an
	 * entry. */
	char *getEntryData() const;
	void setEntryData(const char *text);
	void setCursorEnd();
	/* Gives the entry the focus, which brings up the input panel. */
	void showInputPanel();
	/* Replaces the five callbacks (null: none for that signal), each with
	 * data. */
	void setCallback(Evas_Smart_Cb maxLengthCb, Evas_Smart_Cb activatedCb, Evas_Smart_Cb changedCb,
			 Evas_Smart_Cb preeditCb, Evas_Smart_Cb clickedCb, void *data);
	/* Disconnects the callbacks and forgets all but the clicked one. */
	void delCallback();
	void setPasswordMode(bool password);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~Entry() override;

private:
	std::string m_style;
	int m_maxLength;
	std::string m_entryStr;
	Evas_Smart_Cb m_maxLengthCb;
	Evas_Smart_Cb m_activatedCb;
	Evas_Smart_Cb m_changedCb;
	Evas_Smart_Cb m_preeditCb;
	Evas_Smart_Cb m_clickedCb = nullptr;
	/* This entry's own limit: the filter reads it for as long as the
	 * entry lives. */
	Elm_Entry_Filter_Limit_Size m_limit = {0, 0};
};

} // namespace Contents

#endif
