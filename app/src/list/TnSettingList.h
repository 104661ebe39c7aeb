/* The rows of a settings page: 0 main settings, 1 mode choice, 2 offline
 * settings. Each row's item data is its row id. Main loop only. */
#ifndef TN_SETTING_LIST_H
#define TN_SETTING_LIST_H

#include <EventListener.h>
#include <List.h>

class TnSettingList : public Contents::List, public EventListener {
public:
	/* What decides which rows a page shows. */
	struct Facts {
		int mode = 0; /* 0 companion, 0x100 standalone */
		bool iosPhone = false;
		bool onlyStandalone = false;
		bool freeUser = false;
		bool offlineFeature = false;
		bool telephony = false;
		bool showcase = false;
		bool hasUserId = false;
	};
	/* The facts as the client library tells them now. */
	static Facts currentFacts();
	/* Whether row id of page shows with these facts. */
	static bool isRowShown(int page, int rowId, const Facts &facts);
	/* Rows per page: 7, 2, 5; 0 for any other page. */
	static int rowCount(int page);

	TnSettingList();

	/* Attaches to the dispatcher, registers the classes, appends. */
	void refresh();
	virtual void setItemClass();
	bool append() override;
	void toggleSettingOfflineItem(int rowId);
	void onEvent(EventMessage msg) override;

	/* Set by the creating screen before create. */
	int page = 0;

protected:
	void onDestroy() override;
	~TnSettingList() override;

private:
	static char *__onTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
	static char *__onTitleTextGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onItemDelCb(void *data, Evas_Object *obj);
	void __appendTitle();
	bool __append(int count);
	/* The class of a shown row of this page. */
	int __rowClass(int rowId) const;
	Elm_Object_Item *__findRow(int rowId) const;

	bool m_btConnected = false;
};

#endif
