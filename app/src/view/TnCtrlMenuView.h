/* The control menu behind the now-playing view: save, repeat, shuffle (not
 * for episodes) and volume. Main loop only. */
#ifndef TN_CTRL_MENU_VIEW_H
#define TN_CTRL_MENU_VIEW_H

#include <EventListener.h>
#include <View.h>

namespace Contents {
class Button;
}

class TnCtrlMenuView : public Contents::View, public EventListener {
public:
	TnCtrlMenuView();

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnCtrlMenuView() override;
	void onPushed(Elm_Object_Item *item) override;

private:
	void __updateButton();
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnPressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnUnpressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __disabledBtnClickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);

	Contents::Button *m_saveButton = nullptr;
	Contents::Button *m_volumeButton = nullptr;
	Contents::Button *m_repeatButton = nullptr;
	Contents::Button *m_shuffleButton = nullptr;
};

#endif
