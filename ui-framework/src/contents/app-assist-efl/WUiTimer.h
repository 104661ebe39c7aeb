/* Deferred work of the main loop (idler, animator, timer, job) with a
 * function object as callback, optionally tied to an owner Evas object.
 *
 * Callers hold only weak handles (WUiTimerWeakPtr); a handle expires as
 * soon as its timer is gone: the callback returned false, the job ran,
 * destroy() was called, or the owner object was deleted. A closed screen
 * therefore never receives a late callback.
 *
 * Everything here runs on the main loop, callbacks included. A callback may
 * destroy its own timer through a handle; its result is then ignored. */
#ifndef WUI_TIMER_H
#define WUI_TIMER_H

#include <Ecore.h>
#include <Evas.h>

#include <functional>
#include <memory>

namespace app_assist {

class WUiTimer;
typedef std::weak_ptr<WUiTimer> WUiTimerWeakPtr;

class WUiTimer {
public:
	/* Idlers, animators and timers: true to run again, false to stop. */
	typedef std::function<Eina_Bool(void *data)> Callback;
	typedef std::function<void(void *data)> JobCallback;

	/* Each returns an empty handle when the main loop refuses the object
	 * ("* Critical * failed to add ecore <kind>!"). */
	static WUiTimerWeakPtr addIdler(Callback cb, void *data);
	static WUiTimerWeakPtr addAnimator(Callback cb, void *data);
	static WUiTimerWeakPtr addTimer(double interval, Callback cb, void *data);
	static WUiTimerWeakPtr addJob(JobCallback cb, void *data);

	/* The same, deleted with ownerObj; a null owner aborts. */
	static WUiTimerWeakPtr addIdler(Callback cb, void *data, Evas_Object *ownerObj);
	static WUiTimerWeakPtr addAnimator(Callback cb, void *data, Evas_Object *ownerObj);
	static WUiTimerWeakPtr addTimer(double interval, Callback cb, void *data, Evas_Object *ownerObj);
	static WUiTimerWeakPtr addJob(JobCallback cb, void *data, Evas_Object *ownerObj);

	/* Deletes the timer when it still lives; empties the handle always. */
	static void destroy(WUiTimerWeakPtr &timer);

	/* The main loop's object behind a live handle of that kind; null when
	 * expired, and null with a critical log for another kind. */
	static Ecore_Idler *getIdlerHandle(const WUiTimerWeakPtr &timer);
	static Ecore_Animator *getAnimatorHandle(const WUiTimerWeakPtr &timer);
	static Ecore_Timer *getTimerHandle(const WUiTimerWeakPtr &timer);
	static Ecore_Job *getJobHandle(const WUiTimerWeakPtr &timer);

private:
	struct WUiTimerImpl;
	WUiTimer();
	~WUiTimer();
	WUiTimer(const WUiTimer &) = delete;
	WUiTimer &operator=(const WUiTimer &) = delete;

	static WUiTimerWeakPtr _add(int kind, double interval, Callback cb, JobCallback job, void *data);
	static WUiTimerWeakPtr _addOwned(int kind, double interval, Callback cb, JobCallback job, void *data,
					 Evas_Object *ownerObj);
	static void *_handleOf(const WUiTimerWeakPtr &timer, int kind);
	static Eina_Bool _onTick(void *data);
	static void _onJob(void *data);
	static void _onOwnerDel(void *data, Evas *e, Evas_Object *obj, void *info);

	WUiTimerImpl *_pv;
};

} // namespace app_assist

#endif
