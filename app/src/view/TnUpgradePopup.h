/* Tells a free-tier user that a feature needs the premium tier; its one
 * button opens the upgrade page on the paired phone (through the phone's
 * companion manager) and closes the pop-up. Main loop only. */
#ifndef TN_UPGRADE_POPUP_H
#define TN_UPGRADE_POPUP_H

#include <WPopupController.h>

#include <string>

class TnUpgradePopup : public app_assist::WPopupController {
public:
	TnUpgradePopup();

	/* Attaches this pop-up to view, which then owns it. A null view logs
	 * "INVALID PARAM RETURN" and this pop-up is destroyed. */
	void attachTo(app_assist::WViewController *view);

	/* The (unmarked) text for an iOS phone: the translated format with its
	 * one "%s" replaced by the brand name, cut to at most 255 bytes. */
	static std::string formatIosText(const char *format, const char *brand);

protected:
	bool onCreate(void *param) override;
	~TnUpgradePopup() override;

private:
	static std::string __composeText();
	static void __openUpgradePage();
};

#endif
