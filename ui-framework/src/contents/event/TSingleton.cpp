#include "TSingleton.h"

#include <algorithm>
#include <vector>

/* Never freed: exit guards of any type may still reach it while the
 * program's static objects are being destroyed. */
static std::vector<TSingletonRegistry::DestroyFunc> *_singleton_living;
static std::mutex _singleton_lock;

void TSingletonRegistry::add(DestroyFunc destroy)
{
	std::lock_guard<std::mutex> hold(_singleton_lock);
	if (!_singleton_living)
		_singleton_living = new std::vector<DestroyFunc>();
	_singleton_living->push_back(destroy);
}

void TSingletonRegistry::remove(DestroyFunc destroy)
{
	std::lock_guard<std::mutex> hold(_singleton_lock);
	if (!_singleton_living)
		return;
	auto it = std::find(_singleton_living->begin(), _singleton_living->end(), destroy);
	if (it != _singleton_living->end())
		_singleton_living->erase(it);
}

void TSingletonRegistry::destroyAll()
{
	/* A destructor may create another singleton (a listener detaching from
	 * a dispatcher already gone); that one is ended in a later round. The
	 * bound stops a pair of destructors that keep re-creating each other. */
	for (int round = 0; round < 1000; round++) {
		DestroyFunc destroy;
		{
			std::lock_guard<std::mutex> hold(_singleton_lock);
			if (!_singleton_living || _singleton_living->empty())
				return;
			destroy = _singleton_living->back();
		}
		destroy();
		/* The destructor removed it; make sure a foreign one cannot loop. */
		remove(destroy);
	}
}
