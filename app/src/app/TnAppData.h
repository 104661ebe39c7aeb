/* The main program's application state, read directly by the views.
 * Main loop only. */
#ifndef TN_APP_DATA_H
#define TN_APP_DATA_H

#include <TSingleton.h>
#include <efl_extension.h>

class TnAppData : public TSingleton<TnAppData> {
public:
	/* Set by the pause step, cleared by the resume step. */
	bool paused = false;
	/* Set at the start of the terminate step. */
	bool terminating = false;
	/* The circle surface made on the content naviframe at start-up; null
	 * before and again after the terminate step. */
	Eext_Circle_Surface *circleSurface = nullptr;

	~TnAppData() override {}

private:
	friend class TSingleton<TnAppData>;
	TnAppData() {}
};

#endif
