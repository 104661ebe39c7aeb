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

	/* The volume control: in companion mode the volume program, or a
	 * 2-second toast when the phone's volume cannot be controlled; in
	 * standalone mode the volume program, after the Bluetooth headset
	 * screen when no sound output is available. Toasts go to owner. */
	static void changeVolume(app_assist::WViewController *owner);
	/* A 2-second message without the logo, attached to owner. */
	static void showToast(app_assist::WViewController *owner, const char *textId);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnCtrlMenuView() override;
	void onPushed(Elm_Object_Item *item) override;

private:
	Contents::Button *__createButton(Evas_Object *layout, const char *part, const char *textId, const char *icon,
					 bool disabledTap);
	const char *__iconOf(Contents::Button *button, bool pressed) const;
	void __setIcon(Contents::Button *button, bool pressed);
	Contents::Button *__buttonOf(Evas_Object *obj) const;
	void __updateButton();
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __onPress(void *data, Evas_Object *obj, bool pressed);
	static void __btnPressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnUnpressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __disabledBtnClickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);

	Contents::Button *m_saveButton = nullptr;
	Contents::Button *m_volumeButton = nullptr;
	Contents::Button *m_repeatButton = nullptr;
	Contents::Button *m_shuffleButton = nullptr;
	Evas_Object *m_layout = nullptr;
};

#endif
