/* The program's own preferences (typed key/value settings of the package,
 * kept across runs) and a watcher of one key.
 *
 * Type codes: 1 integer (int), 2 double (double), 3 string (const char *;
 * a read string is a fresh copy the caller frees with free()), 4 boolean
 * (int, non-zero meaning true; read it with getPreferenceBoolean). The
 * value travels as the variadic argument: initPreference("k", 1, 5),
 * getPreference("k", 1, &intValue).
 *
 * The static operations give true on success, false on failure (logged).
 * Main loop only: change callbacks run on the main loop, also when another
 * process of the package writes the key. */
#ifndef PREFERENCE_HANDLER_H
#define PREFERENCE_HANDLER_H

#include <functional>

class _PreferenceHandlerImpl;

class PreferenceHandler {
public:
	enum Type {
		PREFERENCE_TYPE_INT = 1,
		PREFERENCE_TYPE_DOUBLE = 2,
		PREFERENCE_TYPE_STRING = 3,
		PREFERENCE_TYPE_BOOLEAN = 4,
	};
	/* (key, user data); the key is valid during the call only. */
	using EventHandler = std::function<void(const char *key, void *userData)>;

	/* Writes the value only when the key does not exist yet. */
	static bool initPreference(const char *key, int type, ...);
	/* Writes the value whether or not the key exists. */
	static bool setPreference(const char *key, int type, ...);
	/* Types 1-3; the out-parameter is left unchanged on failure. */
	static bool getPreference(const char *key, int type, ...);
	static bool getPreferenceBoolean(const char *key, bool *value);

	PreferenceHandler();
	/* Stops watching. */
	~PreferenceHandler();
	PreferenceHandler(const PreferenceHandler &) = delete;
	PreferenceHandler &operator=(const PreferenceHandler &) = delete;

	/* Watches key (replacing an earlier watch of this object) and calls
	 * handler(key, userData) on every change. -1 for a null or empty key,
	 * else the platform's result code. */
	int addEventHandler(const char *key, EventHandler handler, void *userData);
	/* Stops watching; the key and handler stay stored. */
	void removeEventHandler();

private:
	void __removeEventHandler();
	static void __eventCb(const char *key, void *data);

	_PreferenceHandlerImpl *mImpl;
};

#endif
