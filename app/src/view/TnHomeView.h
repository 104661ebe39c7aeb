/* The home page, view name "tunelox_home_view": the home menu list. Pushed
 * under a page that is showing at the time. Main loop only. */
#ifndef TN_HOME_VIEW_H
#define TN_HOME_VIEW_H

#include <EventListener.h>
#include <View.h>
#include <WUiTimer.h>

#include <Ecore.h>

class HomeList;

class TnHomeView : public Contents::View, public EventListener {
public:
	TnHomeView();

	void setLoadingIcon(bool show, Evas_Object *parent);
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnHomeView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	Evas_Object *__createMainLayout(Evas_Object *parent);
	void __createList();
	void __createProgress(Evas_Object *parent);
	static void __onSelCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);

	HomeList *m_list = nullptr;
	Evas_Object *m_progress = nullptr;
	Evas_Object *m_mainLayout = nullptr;
	app_assist::WUiTimerWeakPtr m_scrollTimer;
	Elm_Object_Item *m_naviItem = nullptr;
	Ecore_Job *m_listJob = nullptr;
};

#endif
