/*
 * Collects a pop-up's title, content, buttons and handlers, and turns them into Elementary widgets
 * when onCreateView runs. Titles and texts are read only there, so later changes to them do not
 * reach the widget. Back key and button clicks arrive in static callbacks that carry the
 * controller, run the stored handler and then close the pop-up if the flag is still true. Closing
 * means deleting the pop-up object, which in turn ends the controller.
 */
#include "WPopupController.h"
#include "WDefine.h"

#include <Elementary.h>
#include <efl_extension.h>

#define _MAX_BUTTONS 3
#define _KEY_BUTTON_INDEX "__WPopupButtonIndex"

namespace app_assist {

class WPopupControllerImpl {
public:
	std::string title;
	std::string content;
	std::string textDomain;
	/* Weak: once created it belongs to the pop-up object. */
	std::weak_ptr<WViewController> contentController;
	std::string buttonTexts[_MAX_BUTTONS];
	int buttonCount = 0;
	std::function<Evas_Object *(Evas_Object *)> contentCreator;
	std::function<void(Evas_Object *)> onPopupCreated;
	WPopupController::ClickHandler onBack;
	WPopupController::ClickHandler onClicked[_MAX_BUTTONS];
	std::function<void(Evas_Object *)> onButtonCreated[_MAX_BUTTONS];

	// The raw pointer is taken and the locked reference dropped before destroy(), so no local
	// reference keeps the weak handles alive while the controller ends. Does nothing when no
	// controller is set or it has already gone.
	void destroyContentController()
	{
		if (std::shared_ptr<WViewController> c = contentController.lock()) {
			WViewController *raw = c.get();
			c.reset();
			raw->destroy();
		}
		contentController.reset();
	}

	// A null part addresses the widget's main text. The domain is read at each call, so it must be
	// set before the widgets are built.
	void setText(Evas_Object *obj, const char *part, const std::string &text)
	{
		if (!textDomain.empty())
			elm_object_domain_translatable_part_text_set(obj, part, textDomain.c_str(), text.c_str());
		else
			elm_object_part_text_set(obj, part, text.c_str());
	}

	static void onBackKey(void *data, Evas_Object *obj, void *info);
	static void onButtonClicked(void *data, Evas_Object *obj, void *info);
};

WPopupController::WPopupController() : _pp(new WPopupControllerImpl()) {}

WPopupController::WPopupController(const char *title, const char *content) : WPopupController()
{
	setTitle(title);
	setContent(content);
}

WPopupController::~WPopupController()
{
	/* A content controller never created lives nowhere else. */
	if (std::shared_ptr<WViewController> c = _pp->contentController.lock())
		if (!c->getEvasObj())
			_pp->destroyContentController();
	delete _pp;
}

void WPopupController::setTitle(const char *title)
{
	_pp->title = title ? title : "";
}

void WPopupController::setContent(const char *text)
{
	_pp->content = text ? text : "";
	_pp->destroyContentController();
}

// Setting the same controller again keeps it alive; a different one, or null, ends the previous
// one first. Only a weak handle is stored, so the controller can still end on its own before the
// pop-up is created.
void WPopupController::setContent(WViewController *content)
{
	_pp->content.clear();
	if (_pp->contentController.lock().get() != content)
		_pp->destroyContentController();
	_pp->contentController = content ? content->getWeakPtr() : std::weak_ptr<WViewController>();
}

void WPopupController::setContent(std::function<Evas_Object *(Evas_Object *)> creator)
{
	_pp->content.clear();
	_pp->destroyContentController();
	_pp->contentCreator = std::move(creator);
}

void WPopupController::setTextDomain(const char *domain)
{
	_pp->textDomain = domain ? domain : "";
}

void WPopupController::setOnBack(ClickHandler onBack)
{
	_pp->onBack = std::move(onBack);
}

void WPopupController::setOnPopupCreated(std::function<void(Evas_Object *)> onCreated)
{
	_pp->onPopupCreated = std::move(onCreated);
}

bool WPopupController::addButton(const char *text, ClickHandler onClicked,
				 std::function<void(Evas_Object *)> onButtonCreated)
{
	if (_pp->buttonCount >= _MAX_BUTTONS) {
		WERROR("Over the max button number! =%d", _pp->buttonCount);
		return false;
	}
	// The slot number also picks the part in onCreateView: the first call gets 0 and fills
	// "button1", the third gets 2 and fills "button3", and a fourth finds the count at 3 and is
	// refused above.
	int i = _pp->buttonCount;
	_pp->buttonTexts[i] = text ? text : "";
	_pp->onClicked[i] = std::move(onClicked);
	if (onButtonCreated)
		_pp->onButtonCreated[i] = std::move(onButtonCreated);
	_pp->buttonCount++;
	return true;
}

void WPopupControllerImpl::onBackKey(void *data, Evas_Object *obj, void *)
{
	WPopupController *self = static_cast<WPopupController *>(data);
	// Without a handler, deleting the object ends the controller through its view's deletion
	// callback, so self must not be used after this.
	if (!self->_pp->onBack) {
		evas_object_del(obj);
		return;
	}
	bool keepGoing = true;
	// The handler may end this controller. The weak handle is taken beforehand because it is the
	// only thing that can be asked afterwards; self is touched again only while it has not
	// expired.
	std::weak_ptr<WViewController> alive = self->getWeakPtr();
	self->_pp->onBack(&keepGoing);
	if (!alive.expired() && keepGoing)
		self->destroy();
}

void WPopupControllerImpl::onButtonClicked(void *data, Evas_Object *obj, void *)
{
	WPopupController *self = static_cast<WPopupController *>(data);
	int i = (int)(intptr_t)evas_object_data_get(obj, _KEY_BUTTON_INDEX);
	// Fetched before the handler runs, so that closing the pop-up needs no further access to self.
	Evas_Object *popup = self->getEvasObj();
	if (!self->_pp->onClicked[i]) {
		evas_object_del(popup);
		return;
	}
	bool keepGoing = true;
	std::weak_ptr<WViewController> alive = self->getWeakPtr();
	self->_pp->onClicked[i](&keepGoing);
	if (!alive.expired() && keepGoing)
		evas_object_del(popup);
}

Evas_Object *WPopupController::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *popup = elm_popup_add(parent);
	if (!popup)
		return nullptr;
	elm_popup_align_set(popup, ELM_NOTIFY_ALIGN_FILL, 1.0);
	eext_object_event_callback_add(popup, EEXT_CALLBACK_BACK, WPopupControllerImpl::onBackKey, this);
	if (_pp->onPopupCreated)
		_pp->onPopupCreated(popup);
	if (!_pp->title.empty())
		_pp->setText(popup, "title,text", _pp->title);

	// The first source that is present wins: text, then a live content controller, then the
	// creator. When a live controller fails to create, the pop-up stays without content and the
	// creator is not tried.
	if (!_pp->content.empty()) {
		_pp->setText(popup, nullptr, _pp->content);
	} else if (std::shared_ptr<WViewController> content = _pp->contentController.lock()) {
		if (content->create(popup, nullptr))
			elm_object_content_set(popup, content->getEvasObj());
	} else if (_pp->contentCreator) {
		elm_object_content_set(popup, _pp->contentCreator(popup));
	}

	static const char *const parts[_MAX_BUTTONS] = {"button1", "button2", "button3"};
	for (int i = 0; i < _pp->buttonCount; i++) {
		Evas_Object *button = elm_button_add(popup);
		elm_object_style_set(button, "popup/circle");
		_pp->setText(button, nullptr, _pp->buttonTexts[i]);
		elm_object_part_content_set(popup, parts[i], button);
		// The index itself is stored in the pointer value, so there is nothing to free. Index 0 is
		// stored as a null pointer and reads back as 0.
		evas_object_data_set(button, _KEY_BUTTON_INDEX, (void *)(intptr_t)i);
		evas_object_smart_callback_add(button, "clicked", WPopupControllerImpl::onButtonClicked, this);
		if (_pp->onButtonCreated[i])
			_pp->onButtonCreated[i](button);
		evas_object_show(button);
	}
	evas_object_show(popup);
	return popup;
}

void WPopupController::onDestroy() {}

} // namespace app_assist
