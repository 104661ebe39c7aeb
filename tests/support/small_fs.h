/* A folder on a small file system of its own, for tests of what the
 * programs do when a write fails for want of space: a tmpfs of a given
 * size mounted over the folder in a mount namespace of the calling
 * thread's own. Only that thread and the programs it starts from then on
 * see it, and nothing of it outlives the test process. Mounting needs
 * root, or the root of a user namespace: a test that cannot mount runs
 * itself again in one (rerun_in_user_namespace). */
#ifndef TN_TEST_SMALL_FS_H
#define TN_TEST_SMALL_FS_H

#include <stddef.h>

#include <string>

namespace tntest {

class SmallFs {
public:
	SmallFs() = default;
	/* Unmounts: before the host root that holds the folder goes. */
	~SmallFs();
	SmallFs(const SmallFs &) = delete;
	SmallFs &operator=(const SmallFs &) = delete;

	/* Mounts a tmpfs of bytes over dir, with copies of the files dir
	 * held. False, with the reason in *why, when this process may not
	 * mount. */
	bool mount(const std::string &dir, size_t bytes, std::string *why);
	/* Gives the file system a new size: room freed, as a person frees
	 * space. */
	bool resize(size_t bytes);
	bool mounted() const { return !dir_.empty(); }

private:
	std::string dir_;
	int host_ns_ = -1; /* the thread's mount namespace before */
};

/* Whether this process may make a user namespace whose root it is (unshare
 * -r -m). */
bool user_namespace_allowed();

/* For a test that cannot mount: runs the running test again, as a process
 * of its own, as root of a new user namespace (unshare -r -m). Its exit
 * status (0 when it passed), or -1 when this process is such a run
 * already or no user namespace can be made here. A run that outlasts
 * timeout_ms is a failure: it is ended with every program it started,
 * and the status is that of a kill (128 + SIGKILL). */
int rerun_in_user_namespace(int timeout_ms = 280000);

/* The engine stand-in refusing half of each storage write, with 4 MiB
 * free reported: a download that runs out of room wherever its files go.
 * False when a switch could not be set. */
bool refuse_storage_writes();
/* A folder with no room left for a test: a small file system of bytes
 * over dir (run again in a user namespace where this process may not
 * mount), or, where none can be mounted at all, refuse_storage_writes. -1: the
 * test goes on in this process; otherwise the exit status of its run in
 * a user namespace (0 when it passed), all that is left to check. */
int fill_storage(SmallFs *fs, const std::string &dir, size_t bytes);
/* Room made again, as a person frees space: the file system grown to
 * 64 MiB, or the stand-in storing everything with 1 GiB free. */
bool free_storage(SmallFs *fs);

/* A folder without a free byte: a small file system over dir, filled by a
 * hidden file that the preference store neither lists nor reports. false:
 * the test is over in this process, which returns at once: it ran again as
 * root of a user namespace (where this process may not mount; its result
 * is expected to be a pass), or no file system can be mounted here (the
 * test is skipped). free_storage makes room again. */
bool fill_folder(SmallFs *fs, const std::string &dir);

} // namespace tntest

#endif
