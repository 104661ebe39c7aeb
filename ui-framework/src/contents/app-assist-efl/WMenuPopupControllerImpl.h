/* The more-menu: a context pop-up anchored at the bottom centre of the
 * screen, one item per entry, each with a function run when it is chosen.
 * The back and more keys dismiss it; a dismissed or chosen menu is deleted.
 * At most one menu is open in the program: pausing the application deletes
 * it (destroyOpenedMenu).
 *
 * Use: createMenu(window, object whose resizing moves the menu), appendItem
 * for each entry, showMenu. Main loop only. */
#ifndef WMENU_POPUP_CONTROLLER_IMPL_H
#define WMENU_POPUP_CONTROLLER_IMPL_H

#include <Evas.h>

#include <functional>
#include <string>
#include <vector>

namespace app_assist {

class WMenuPopupControllerImpl {
public:
	WMenuPopupControllerImpl();
	~WMenuPopupControllerImpl();

	/* Records the window and the object whose resizing moves the menu. */
	void createMenu(Evas_Object *win, Evas_Object *resizeObj);
	/* Adds an entry; the menu shows the entries added before showMenu. */
	void appendItem(const char *label, std::function<void()> onSelected);
	/* Builds the menu with its entries and shows it; false without a
	 * window ("* Critical * Call createMenu first!"). */
	bool showMenu();
	/* The open context pop-up of this object, or null. */
	Evas_Object *getMenuEvasObj() const;

	/* Deletes the program's open menu, when there is one. */
	static void destroyOpenedMenu();

	/* Steps of showMenu. */
	Evas_Object *__create();
	void __movePopup();
	void __onItemSelected(int index);

private:
	WMenuPopupControllerImpl(const WMenuPopupControllerImpl &) = delete;
	WMenuPopupControllerImpl &operator=(const WMenuPopupControllerImpl &) = delete;

	void _unwatch();
	static void _onWatchedDel(void *data, Evas *e, Evas_Object *obj, void *info);
	static void _onDismissed(void *data, Evas_Object *obj, void *info);
	static void _onMenuDel(void *data, Evas *e, Evas_Object *obj, void *info);
	static void _onResize(void *data, Evas *e, Evas_Object *obj, void *info);
	static void _onRotationChanged(void *data, Evas_Object *obj, void *info);
	static void _onItemClicked(void *data, Evas_Object *obj, void *info);

	Evas_Object *_win;
	Evas_Object *_resizeObj;
	Evas_Object *_menu;
	std::vector<std::string> _labels;
	std::vector<std::function<void()>> _items;
};

} // namespace app_assist

#endif
