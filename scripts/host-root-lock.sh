# Sourced by the run and demo commands. One run per host root at a time: a
# second run would take over the first one's demo backend, provisioning
# and service, and its clean-up would stop them.
#
# host_root_lock holds an flock on $TN_HOST_ROOT/run/demo.lock (holding
# the run's pid) on descriptor 9 until the process and what it execs end;
# a process that already holds it (the run command before it runs the demo)
# keeps it. Start long-lived children with 9>&- so they never hold it.
host_root_lock() {
	lock="$TN_HOST_ROOT/run/demo.lock"
	mkdir -p "$TN_HOST_ROOT/run"
	[ "$(readlink "/proc/$$/fd/9" 2>/dev/null)" = "$(readlink -f "$lock")" ] || exec 9>>"$lock"
	if ! flock -n 9; then
		echo "another run (pid $(cat "$lock" 2>/dev/null || echo unknown)) is using the host root $TN_HOST_ROOT:" \
			"wait for it to end, or give this run a root of its own (TN_HOST_ROOT=<folder> $0)" >&2
		exit 1
	fi
	echo "$$" >"$lock"
}
