/* The pop-up that offers the premium upgrade on the phone. Main loop
 * only. */
#ifndef TN_UPGRADE_POPUP_H
#define TN_UPGRADE_POPUP_H

#include <WPopupController.h>

class TnUpgradePopup : public app_assist::WPopupController {
public:
	TnUpgradePopup();

	/* Attaches the pop-up to view (attachPopup); null is refused and
	 * logged. */
	void attachTo(app_assist::WViewController *view);

protected:
	bool onCreate(void *param) override;
	~TnUpgradePopup() override;
};

#endif
