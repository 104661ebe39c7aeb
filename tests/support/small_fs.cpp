#include "small_fs.h"

#include <gtest/gtest.h>
#include <tnhost.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <utility>
#include <vector>

#include "test_root.h"

namespace tntest {

namespace {

const char *const kRerunVar = "TN_TEST_USERNS_RERUN";

// A short write counts as a failure, since a full file system may take only part of the data.
bool write_all(const std::string &path, const std::string &data, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
	if (fd < 0)
		return false;
	bool ok = write(fd, data.data(), data.size()) == (ssize_t)data.size();
	return close(fd) == 0 && ok;
}

} // namespace

SmallFs::~SmallFs()
{
	// Must come before the return to the old namespace, where this path names the covered folder
	// and not the tmpfs. The lazy unmount works even while files in it are open.
	if (!dir_.empty())
		umount2(dir_.c_str(), MNT_DETACH);
	/* Later tests of the process see the mounts as they were. */
	if (host_ns_ >= 0) {
		setns(host_ns_, CLONE_NEWNS);
		close(host_ns_);
	}
}

bool SmallFs::mount(const std::string &dir, size_t bytes, std::string *why)
{
	/* The thread's own view of the mounts, changes kept from the host's. */
	host_ns_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
	// A new namespace copies the propagation of its mounts; if the root were still shared, the
	// tmpfs would show up in the host's namespace too.
	if (unshare(CLONE_NEWNS) != 0 || ::mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0) {
		*why = std::string("no mount namespace: ") + strerror(errno);
		return false;
	}
	// The files are read before the mount, which hides them. Only regular files directly in the
	// folder are kept, each as name, content and permission bits.
	std::vector<std::pair<std::string, std::pair<std::string, mode_t>>> kept;
	if (DIR *d = opendir(dir.c_str())) {
		while (struct dirent *e = readdir(d)) {
			std::string path = dir + "/" + e->d_name;
			struct stat st;
			if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
				kept.push_back({e->d_name, {read_file(path), st.st_mode & 07777}});
		}
		closedir(d);
	}
	std::string opts = "size=" + std::to_string(bytes) + ",mode=0700";
	if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
		*why = std::string("tmpfs not mounted: ") + strerror(errno);
		return false;
	}
	// Set as soon as the tmpfs is there, so the destructor unmounts it even when copying the files
	// back fails.
	dir_ = dir;
	for (const auto &f : kept)
		if (!write_all(dir + "/" + f.first, f.second.first, f.second.second)) {
			*why = "no room for " + f.first;
			return false;
		}
	return true;
}

bool SmallFs::resize(size_t bytes)
{
	std::string opts = "size=" + std::to_string(bytes);
	// A remount sets the flags anew, so they are repeated here; the files stay. False when nothing
	// is mounted.
	return !dir_.empty() && ::mount(NULL, dir_.c_str(), NULL, MS_REMOUNT | MS_NOSUID | MS_NODEV, opts.c_str()) == 0;
}

bool user_namespace_allowed()
{
	if (access("/usr/bin/unshare", X_OK) != 0)
		return false;
	/* unshare fails at once where user namespaces are not allowed. */
	pid_t probe = fork();
	if (probe == 0) {
		execl("/usr/bin/unshare", "unshare", "-r", "-m", "true", (char *)NULL);
		_exit(127);
	}
	int status = 0;
	return probe > 0 && wait_child(probe, &status, 10000) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int rerun_in_user_namespace(int timeout_ms)
{
	// The variable is set only in a rerun, so finding it here stops an endless chain of runs.
	if (getenv(kRerunVar) || !user_namespace_allowed())
		return -1;
	int status = 0;
	char self[4096];
	// readlink adds no terminating zero, hence the byte held back for it.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0)
		return -1;
	self[n] = 0;
	const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
	/* Marks the run and every program it starts (they inherit the
	 * environment), so that a run that hangs can be ended whole. */
	static int runs;
	// The process id and a counter keep runs apart: the second rerun of process 4120 is marked
	// "4120-2".
	std::string mark = std::to_string(getpid()) + "-" + std::to_string(++runs);
	pid_t pid = fork();
	if (pid == 0) {
		setenv(kRerunVar, mark.c_str(), 1);
		execl("/usr/bin/unshare", "unshare", "-r", "-m", self, filter.c_str(), (char *)NULL);
		_exit(127);
	}
	if (pid < 0)
		return -1;
	if (!wait_child(pid, &status, timeout_ms)) {
		/* The run was killed; its programs, detached, would go on. */
		end_env_processes(std::string(kRerunVar) + "=" + mark);
		std::cout << "the run as root of a user namespace did not end within " << timeout_ms
			  << " ms: it was ended, with every program it started\n";
		return 128 + SIGKILL;
	}
	// A run ended by a signal gives 128 plus its number, as a shell does: 139 for signal 11.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool refuse_storage_writes()
{
	return tnhost_state_set("engine", NULL, "prefetch.storage_full", "true") == 0 &&
	       tnhost_state_set("storage", NULL, "free_bytes", "4194304") == 0;
}

int fill_storage(SmallFs *fs, const std::string &dir, size_t bytes)
{
	std::string why;
	if (fs->mount(dir, bytes, &why))
		return -1;
	int rerun = rerun_in_user_namespace();
	if (rerun >= 0)
		return rerun;
	std::cout << "no small file system (" << why << "): the engine's storage refuses writes\n";
	EXPECT_TRUE(refuse_storage_writes());
	return -1;
}

bool fill_folder(SmallFs *fs, const std::string &dir)
{
	std::string why;
	if (!fs->mount(dir, 64 * 1024, &why)) {
		int rerun = rerun_in_user_namespace();
		// GTEST_SKIP returns from the function it stands in without a value, which a bool function
		// cannot do, so a lambda holds it.
		if (rerun >= 0)
			EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		else
			[&] { GTEST_SKIP() << "no small file system: " << why; }();
		return false;
	}
	int fd = open((dir + "/.fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	EXPECT_GE(fd, 0) << strerror(errno);
	// Writes until the file system takes nothing more; 64 KiB hold at most 16 such chunks.
	std::string chunk(4096, 'x');
	while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
	}
	if (fd >= 0)
		close(fd);
	return fd >= 0;
}

bool free_storage(SmallFs *fs)
{
	if (fs->mounted())
		return fs->resize(64u << 20);
	return tnhost_state_set("engine", NULL, "prefetch.storage_full", "false") == 0 &&
	       tnhost_state_set("storage", NULL, "free_bytes", "1073741824") == 0;
}

} // namespace tntest
