/* Process-wide objects created on first use.
 *
 * A class T becomes one by deriving from TSingleton<T>; T::getInstance()
 * creates it with T's default constructor the first time and returns the
 * same object afterwards. Creation is serialised by a mutex, so two threads
 * racing on first use still get one object; everything else about a
 * singleton is main-loop only.
 *
 * Ending: an instance still alive when the program ends is deleted once by
 * its exit guard. An instance may end earlier (a singleton view controller
 * dies with its view): its destructor disarms the guard and resets the
 * instance pointer, so getInstance() then builds a fresh one instead of
 * returning freed memory. TSingletonRegistry::destroyAll() ends every
 * living instance, newest first; the application calls it in its terminate
 * step so that no singleton destructor runs after the toolkit shut down.
 * A T whose destructor is not public befriends TSingleton<T>. */
#ifndef TSINGLETON_H
#define TSINGLETON_H

#include <errno.h>
#include <pthread.h>
#include <stdio.h>

#include <atomic>
#include <mutex>

/* Creation-ordered list of the living singletons (all types). */
class TSingletonRegistry {
public:
	typedef void (*DestroyFunc)();
	static void add(DestroyFunc destroy);
	static void remove(DestroyFunc destroy);
	/* Deletes every living instance, the newest first; instances created by
	 * those destructors are deleted too. */
	static void destroyAll();
};

template <typename T>
class TSingleton {
public:
	static T *getInstance();
	/* Deletes the instance now, when there is one. */
	static void destroyInstance();

protected:
	TSingleton() {}
	virtual ~TSingleton();

	/* 1 on success, 0 when the attribute object or the mutex fails. */
	static int initMutex(pthread_mutex_t *mutex);
	/* 1 locked, 2 deadlock reported (printed on stdout), 0 other error. */
	static int lockMutex(pthread_mutex_t *mutex);

private:
	TSingleton(const TSingleton &) = delete;
	TSingleton &operator=(const TSingleton &) = delete;

	struct ExitGuard {
		bool armed = true;
		~ExitGuard();
	};

	static std::atomic<T *> s_instance;
	/* The same object seen as this base, for the destructor's check. */
	static TSingleton<T> *s_base;
	static pthread_mutex_t s_mutex;
	static std::once_flag s_mutexOnce;
	static ExitGuard s_exitGuard;
};

template <typename T> std::atomic<T *> TSingleton<T>::s_instance{nullptr};
template <typename T> TSingleton<T> *TSingleton<T>::s_base = nullptr;
template <typename T> pthread_mutex_t TSingleton<T>::s_mutex;
template <typename T> std::once_flag TSingleton<T>::s_mutexOnce;
template <typename T> typename TSingleton<T>::ExitGuard TSingleton<T>::s_exitGuard;

template <typename T>
int TSingleton<T>::initMutex(pthread_mutex_t *mutex)
{
	pthread_mutexattr_t attr;
	if (pthread_mutexattr_init(&attr) != 0)
		return 0;
	int r = pthread_mutex_init(mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	return r == 0 ? 1 : 0;
}

template <typename T>
int TSingleton<T>::lockMutex(pthread_mutex_t *mutex)
{
	int r = pthread_mutex_lock(mutex);
	if (r == 0)
		return 1;
	if (r == EDEADLK) {
		printf("ERROR ERROR: DEADLOCK on lock %p\n", (void *)mutex);
		return 2;
	}
	return 0;
}

template <typename T>
T *TSingleton<T>::getInstance()
{
	T *instance = s_instance.load(std::memory_order_acquire);
	if (instance)
		return instance;
	/* The mutex is set up once; re-initialising a mutex another thread
	 * holds would be undefined. */
	std::call_once(s_mutexOnce, [] { initMutex(&s_mutex); });
	int locked = lockMutex(&s_mutex);
	instance = s_instance.load(std::memory_order_relaxed);
	if (!instance) {
		instance = new T();
		s_exitGuard.armed = true;
		s_base = instance;
		s_instance.store(instance, std::memory_order_release);
		TSingletonRegistry::add(&TSingleton<T>::destroyInstance);
	}
	if (locked == 1)
		pthread_mutex_unlock(&s_mutex);
	return instance;
}

template <typename T>
void TSingleton<T>::destroyInstance()
{
	T *instance = s_instance.load(std::memory_order_acquire);
	if (instance)
		delete instance;
}

template <typename T>
TSingleton<T>::~TSingleton()
{
	if (s_base == this) {
		s_exitGuard.armed = false;
		s_base = nullptr;
		s_instance.store(nullptr, std::memory_order_release);
	}
	TSingletonRegistry::remove(&TSingleton<T>::destroyInstance);
}

template <typename T>
TSingleton<T>::ExitGuard::~ExitGuard()
{
	T *instance = s_instance.load(std::memory_order_acquire);
	if (armed && instance)
		delete instance;
	s_instance.store(nullptr, std::memory_order_release);
	s_base = nullptr;
	/* Only a mutex that was set up is destroyed. */
	bool initialised = true;
	std::call_once(s_mutexOnce, [&] { initialised = false; });
	if (initialised)
		pthread_mutex_destroy(&s_mutex);
}

#endif
