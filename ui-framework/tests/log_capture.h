/* Collects this process's log lines for a test's lifetime. */
#ifndef UI_FRAMEWORK_LOG_CAPTURE_H
#define UI_FRAMEWORK_LOG_CAPTURE_H

#include <tnhost.h>

#include <mutex>
#include <string>
#include <vector>

/* The hook receives this object's address, so the object has to stay where it was built. The
   destructor clears the hook instead of restoring an earlier one, so only one capture can be
   active at a time. */
class LogCapture {
public:
	LogCapture() { tnhost_dlog_set_hook(&LogCapture::hook, this); }
	~LogCapture() { tnhost_dlog_set_hook(nullptr, nullptr); }

	/* Number of captured lines containing text. */
	int count(const std::string &text) const
	{
		std::lock_guard<std::mutex> hold(lock_);
		int n = 0;
		for (const std::string &l : lines_)
			if (l.find(text) != std::string::npos)
				n++;
		return n;
	}
	bool has(const std::string &text) const { return count(text) > 0; }
	void clear()
	{
		std::lock_guard<std::mutex> hold(lock_);
		lines_.clear();
	}

private:
	static void hook(int, const char *tag, const char *msg, void *data)
	{
		LogCapture *self = static_cast<LogCapture *>(data);
		std::lock_guard<std::mutex> hold(self->lock_);
		self->lines_.push_back(std::string(tag) + ": " + msg);
	}

	/* Mutable so that the const count() can lock it; clear() and hook() take it too before
	   touching lines_. */
	mutable std::mutex lock_;
	std::vector<std::string> lines_;
};

#endif
