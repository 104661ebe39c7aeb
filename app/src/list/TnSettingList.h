/* The rows of a settings page: 0 main settings, 1 mode choice, 2 offline
 * settings. Each row's item data is its row id. Main loop only. */
#ifndef TN_SETTING_LIST_H
#define TN_SETTING_LIST_H

#include <EventListener.h>
#include <List.h>

class TnSettingList : public Contents::List, public EventListener {
public:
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
	void __appendTitle();
	void __append();

	bool m_btConnected = false;
};

#endif
