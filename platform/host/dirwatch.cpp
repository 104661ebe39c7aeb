/* Folder watches over one inotify descriptor per process, read on the
 * Ecore main loop. */
#include "tnhost.h"

#include <dlog.h>

#include <Ecore.h>
#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

// The first watch opens the inotify descriptor and its loop handler; removing the last one closes
// both, so a later watch starts afresh. The reader matches each event's wd and mask against the
// shared list and calls the watches concerned. No lock guards that state, so adding, removing and
// reading belong on the main loop's thread.
#define TAG "TNHOST"

#define DIRWATCH_EVENTS (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)

struct dir_watch {
	unsigned id;
	int wd;
	std::string dir;
	uint32_t events; /* the ones this watch is told of */
	tnhost_dir_cb cb;
	void *data;
};

static int dirwatch_fd = -1;
static Ecore_Fd_Handler *dirwatch_handler;
static std::vector<dir_watch> dirwatch_list;
// Starts at 1 because 0 is the answer for a watch that could not be added.
static unsigned dirwatch_next_id = 1;

static bool _tnhost_dir_watch_alive(unsigned id)
{
	for (const dir_watch &w : dirwatch_list)
		if (w.id == id)
			return true;
	return false;
}

static Eina_Bool _tnhost_dir_watch_read(void *, Ecore_Fd_Handler *)
{
	alignas(struct inotify_event) char buf[8192];
	for (;;) {
		ssize_t r = read(dirwatch_fd, buf, sizeof(buf));
		if (r <= 0)
			break;
		for (char *p = buf; p < buf + r;) {
			struct inotify_event *ev = reinterpret_cast<struct inotify_event *>(p);
			p += sizeof(*ev) + ev->len;
			// Events without a name concern the folder itself. Dot names cover the temporary files
			// of tnhost_write_file_atomic, so such a write is told once, by its rename.
			if (ev->len == 0 || ev->name[0] == '.')
				continue;
			std::string name = ev->name;
			// Copies, since a callback may add or remove watches and so change the list under the
			// loop. The id check then skips a watch that an earlier callback removed.
			std::vector<dir_watch> targets;
			for (const dir_watch &w : dirwatch_list)
				if (w.wd == ev->wd && (ev->mask & w.events))
					targets.push_back(w);
			for (const dir_watch &w : targets)
				if (_tnhost_dir_watch_alive(w.id))
					w.cb(w.dir.c_str(), name.c_str(), w.data);
		}
	}
	return ECORE_CALLBACK_RENEW;
}

static unsigned _tnhost_dir_watch_add(const char *dir, uint32_t events, tnhost_dir_cb cb, void *data)
{
	if (!dir || !cb)
		return 0;
	tnhost_mainloop_init();
	if (dirwatch_fd < 0) {
		dirwatch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (dirwatch_fd < 0) {
			dlog_print(DLOG_ERROR, TAG, "inotify_init1: %s", strerror(errno));
			return 0;
		}
		dirwatch_handler = ecore_main_fd_handler_add(dirwatch_fd, ECORE_FD_READ,
							     _tnhost_dir_watch_read, NULL, NULL, NULL);
	}
	// inotify can only watch a folder that exists, so it is made first.
	tnhost_mkdirs(dir, 0755);
	/* Other watches of the folder keep the events they asked for. */
	int wd = inotify_add_watch(dirwatch_fd, dir, events | IN_MASK_ADD);
	if (wd < 0) {
		dlog_print(DLOG_ERROR, TAG, "inotify_add_watch(%s): %s", dir, strerror(errno));
		return 0;
	}
	dir_watch w = {dirwatch_next_id++, wd, dir, events, cb, data};
	dirwatch_list.push_back(w);
	return w.id;
}

unsigned tnhost_dir_watch(const char *dir, tnhost_dir_cb cb, void *data)
{
	return _tnhost_dir_watch_add(dir, DIRWATCH_EVENTS, cb, data);
}

// With IN_CREATE a new subfolder is told too; a file created and then written calls back twice, at
// its creation and at its close.
unsigned tnhost_dir_watch_made(const char *dir, tnhost_dir_cb cb, void *data)
{
	return _tnhost_dir_watch_add(dir, DIRWATCH_EVENTS | IN_CREATE, cb, data);
}

void tnhost_dir_unwatch(unsigned id)
{
	for (size_t i = 0; i < dirwatch_list.size(); i++) {
		if (dirwatch_list[i].id != id)
			continue;
		int wd = dirwatch_list[i].wd;
		dirwatch_list.erase(dirwatch_list.begin() + (long)i);
		bool used = false;
		for (const dir_watch &w : dirwatch_list)
			used = used || w.wd == wd;
		/* inotify hands out one wd per folder, shared by our watches of it. */
		if (!used)
			inotify_rm_watch(dirwatch_fd, wd);
		break;
	}
	if (dirwatch_list.empty() && dirwatch_fd >= 0) {
		ecore_main_fd_handler_del(dirwatch_handler);
		dirwatch_handler = NULL;
		close(dirwatch_fd);
		dirwatch_fd = -1;
	}
}
