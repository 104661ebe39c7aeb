/* The volume program's play core: the one receiver of the client
 * library's playback events, turning the two it needs into application
 * events (TnvAppEvent.h) on the event dispatcher. Nothing else of the
 * service is kept here. Main loop only: the library calls back there. */
#ifndef TNV_PLAY_CORE_H
#define TNV_PLAY_CORE_H

#include <TSingleton.h>

class TnPlayCore : public TSingleton<TnPlayCore> {
public:
	~TnPlayCore() override;

	/* Sets the library's playback-event callback; once at start-up. */
	void init();
	/* Clears the callback when init set it. */
	void deinit();

	/* The application event a service event becomes, or 0 for none. */
	static int appEventOf(int serviceEvent);

private:
	friend class TSingleton<TnPlayCore>;
	TnPlayCore() = default;

	static void __onClientEventCb(int event, void *value, void *userData);

	bool registered = false;
};

#endif
