/*
 * Wraps the four Ecore deferred-call objects in one self-owned record and hands out weak handles
 * to it. The add functions lead to _add, which registers _onTick or _onJob with the main loop. The
 * record ends by deletion from one of those callbacks, from the owner object's deletion or from
 * destroy(), and the destructor then undoes whatever is still registered. The running and orphaned
 * flags let a callback delete its own timer while the function object is still executing.
 */
#include "WUiTimer.h"
#include "WDefine.h"

namespace app_assist {

// These values index _kind_names, so both lists must keep the same order.
enum { _KIND_IDLER = 0, _KIND_ANIMATOR = 1, _KIND_TIMER = 2, _KIND_JOB = 3 };

static const char *const _kind_names[] = {"Idler", "Animator", "Timer", "Job"};

struct WUiTimer::WUiTimerImpl {
	void *handle = nullptr;
	int kind = _KIND_IDLER;
	void *data = nullptr;
	// Holds the one lasting strong reference, with a deleter that does nothing: it decides when
	// handles expire, not when the timer is freed.
	std::shared_ptr<WUiTimer> selfRef;
	Evas_Object *owner = nullptr;
	Callback callback;
	JobCallback jobCallback;
	/* Inside the callback, the record (and the function object running)
	 * outlives a destroy from that callback; the tick frees it after. */
	bool running = false;
	bool orphaned = false;
};

WUiTimer::WUiTimer() : _pv(new WUiTimerImpl()) {}

// The owner callback is removed first, as it would otherwise call in with a freed timer. A null
// handle means the main loop has already dropped its object, or never made one, so there is
// nothing to delete there.
WUiTimer::~WUiTimer()
{
	if (_pv->owner)
		evas_object_event_callback_del_full(_pv->owner, EVAS_CALLBACK_DEL, _onOwnerDel, this);
	if (_pv->handle) {
		switch (_pv->kind) {
		case _KIND_IDLER:
			ecore_idler_del(static_cast<Ecore_Idler *>(_pv->handle));
			break;
		case _KIND_ANIMATOR:
			ecore_animator_del(static_cast<Ecore_Animator *>(_pv->handle));
			break;
		case _KIND_TIMER:
			ecore_timer_del(static_cast<Ecore_Timer *>(_pv->handle));
			break;
		default:
			ecore_job_del(static_cast<Ecore_Job *>(_pv->handle));
			break;
		}
	}
	/* Every handle expires here. */
	_pv->selfRef.reset();
	if (_pv->running)
		_pv->orphaned = true;
	else
		delete _pv;
}

Eina_Bool WUiTimer::_onTick(void *data)
{
	WUiTimer *self = static_cast<WUiTimer *>(data);
	// Kept in a local because self may be deleted during the callback, while the record stays
	// until the orphaned check below.
	WUiTimerImpl *pv = self->_pv;
	pv->running = true;
	Eina_Bool result = pv->callback(pv->data);
	pv->running = false;
	if (pv->orphaned) {
		/* The callback destroyed its own timer. */
		delete pv;
		return result;
	}
	if (!result) {
		/* The main loop removes its object itself on a false return. */
		self->_pv->handle = nullptr;
		delete self;
	}
	return result;
}

void WUiTimer::_onJob(void *data)
{
	WUiTimer *self = static_cast<WUiTimer *>(data);
	WUiTimerImpl *pv = self->_pv;
	/* The job has fired: nothing is left for the destructor to delete,
	 * even if the callback destroys its own handle. */
	pv->handle = nullptr;
	pv->running = true;
	pv->jobCallback(pv->data);
	pv->running = false;
	if (pv->orphaned)
		delete pv;
	else
		delete self;
}

// The owner is cleared so that the destructor does not unregister a callback from an object
// already being deleted. If the timer's own callback deleted the owner, the destructor marks the
// record orphaned and _onTick or _onJob frees it.
void WUiTimer::_onOwnerDel(void *data, Evas *, Evas_Object *, void *)
{
	WUiTimer *self = static_cast<WUiTimer *>(data);
	self->_pv->owner = nullptr;
	delete self;
}

// Only _KIND_TIMER uses the interval. Jobs fill jobCallback and the other kinds fill callback; the
// unused one stays empty.
WUiTimerWeakPtr WUiTimer::_add(int kind, double interval, Callback cb, JobCallback job, void *data)
{
	WUiTimer *t = new WUiTimer();
	t->_pv->selfRef = std::shared_ptr<WUiTimer>(t, [](WUiTimer *) {});
	t->_pv->kind = kind;
	t->_pv->data = data;
	t->_pv->callback = std::move(cb);
	t->_pv->jobCallback = std::move(job);
	switch (kind) {
	case _KIND_IDLER:
		t->_pv->handle = ecore_idler_add(_onTick, t);
		break;
	case _KIND_ANIMATOR:
		t->_pv->handle = ecore_animator_add(_onTick, t);
		break;
	case _KIND_TIMER:
		t->_pv->handle = ecore_timer_add(interval, _onTick, t);
		break;
	default:
		t->_pv->handle = ecore_job_add(_onJob, t);
		break;
	}
	if (!t->_pv->handle) {
		switch (kind) {
		case _KIND_IDLER:
			WERROR("failed to add ecore idler!");
			break;
		case _KIND_ANIMATOR:
			WERROR("failed to add ecore animator!");
			break;
		case _KIND_TIMER:
			WERROR("failed to add ecore timer!");
			break;
		default:
			WERROR("failed to add ecore job!");
			break;
		}
		// The handle and owner are both null here, so the destructor only drops selfRef and frees
		// the record.
		delete t;
		return WUiTimerWeakPtr();
	}
	return t->_pv->selfRef;
}

WUiTimerWeakPtr WUiTimer::_addOwned(int kind, double interval, Callback cb, JobCallback job, void *data,
				    Evas_Object *ownerObj)
{
	WASSERT_EX(ownerObj != nullptr, "ownerObj != nullptr", "ownerObj is null.");
	WUiTimerWeakPtr handle = _add(kind, interval, std::move(cb), std::move(job), data);
	// Nothing is tied to the owner when _add failed. The main loop cannot fire the timer between
	// _add and this point, since both run in the same call on its thread.
	if (std::shared_ptr<WUiTimer> t = handle.lock()) {
		t->_pv->owner = ownerObj;
		evas_object_event_callback_add(ownerObj, EVAS_CALLBACK_DEL, _onOwnerDel, t.get());
	}
	return handle;
}

WUiTimerWeakPtr WUiTimer::addIdler(Callback cb, void *data)
{
	return _add(_KIND_IDLER, 0.0, std::move(cb), nullptr, data);
}

WUiTimerWeakPtr WUiTimer::addAnimator(Callback cb, void *data)
{
	return _add(_KIND_ANIMATOR, 0.0, std::move(cb), nullptr, data);
}

WUiTimerWeakPtr WUiTimer::addTimer(double interval, Callback cb, void *data)
{
	return _add(_KIND_TIMER, interval, std::move(cb), nullptr, data);
}

WUiTimerWeakPtr WUiTimer::addJob(JobCallback cb, void *data)
{
	return _add(_KIND_JOB, 0.0, nullptr, std::move(cb), data);
}

WUiTimerWeakPtr WUiTimer::addIdler(Callback cb, void *data, Evas_Object *ownerObj)
{
	return _addOwned(_KIND_IDLER, 0.0, std::move(cb), nullptr, data, ownerObj);
}

WUiTimerWeakPtr WUiTimer::addAnimator(Callback cb, void *data, Evas_Object *ownerObj)
{
	return _addOwned(_KIND_ANIMATOR, 0.0, std::move(cb), nullptr, data, ownerObj);
}

WUiTimerWeakPtr WUiTimer::addTimer(double interval, Callback cb, void *data, Evas_Object *ownerObj)
{
	return _addOwned(_KIND_TIMER, interval, std::move(cb), nullptr, data, ownerObj);
}

WUiTimerWeakPtr WUiTimer::addJob(JobCallback cb, void *data, Evas_Object *ownerObj)
{
	return _addOwned(_KIND_JOB, 0.0, nullptr, std::move(cb), data, ownerObj);
}

void WUiTimer::destroy(WUiTimerWeakPtr &timer)
{
	if (std::shared_ptr<WUiTimer> t = timer.lock()) {
		// The local reference goes first, so that the destructor's reset of selfRef expires the
		// handles at once. Called from the timer's own callback, this leaves the record for the
		// tick to free.
		WUiTimer *raw = t.get();
		t.reset();
		delete raw;
	}
	timer.reset();
}

void *WUiTimer::_handleOf(const WUiTimerWeakPtr &timer, int kind)
{
	std::shared_ptr<WUiTimer> t = timer.lock();
	if (!t)
		return nullptr;
	// The log names the kind that was asked for, not the timer's real one: asking for an animator
	// on a job prints "Animator".
	if (t->_pv->kind != kind) {
		WERROR("This is not %s type timer!", _kind_names[kind]);
		return nullptr;
	}
	// Null for a job whose callback is running, because _onJob clears the handle before the call.
	return t->_pv->handle;
}

Ecore_Idler *WUiTimer::getIdlerHandle(const WUiTimerWeakPtr &timer)
{
	return static_cast<Ecore_Idler *>(_handleOf(timer, _KIND_IDLER));
}

Ecore_Animator *WUiTimer::getAnimatorHandle(const WUiTimerWeakPtr &timer)
{
	return static_cast<Ecore_Animator *>(_handleOf(timer, _KIND_ANIMATOR));
}

Ecore_Timer *WUiTimer::getTimerHandle(const WUiTimerWeakPtr &timer)
{
	return static_cast<Ecore_Timer *>(_handleOf(timer, _KIND_TIMER));
}

Ecore_Job *WUiTimer::getJobHandle(const WUiTimerWeakPtr &timer)
{
	return static_cast<Ecore_Job *>(_handleOf(timer, _KIND_JOB));
}

} // namespace app_assist
