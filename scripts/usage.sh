# Sourced by the run, test and demo commands, after their usage function
# (which prints the command's usage).

# usage_error MESSAGE: the message and the usage on stderr, exit code 2.
usage_error() {
	echo "$0: $1" >&2
	usage >&2
	exit 2
}

# only_help ARG...: for a command that takes no arguments but --help.
only_help() {
	for arg in "$@"; do
		case "$arg" in
		--help) usage; exit 0 ;;
		*) usage_error "unknown option $arg" ;;
		esac
	done
}
