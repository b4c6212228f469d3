# Sourced by scripts/demo.sh and bench/service/service_figures.sh (bash).
#
# run_in_own_namespaces COMMAND [ARG...]
# Runs COMMAND as pid 1 of a new network and PID namespace (loopback only, nothing reaches the
# machine's own network) and exits with its status. When that pid 1 ends, the kernel ends every
# process left in its PID namespace; --kill-child tells it to stop and clean up should unshare be
# killed. unshare passes no signal on, so a Ctrl-C, SIGTERM or hang-up here is sent on to that
# pid 1 as SIGTERM, letting it stop what it runs and still report.
run_in_own_namespaces() {
  unshare --net --pid --fork --mount-proc --kill-child=SIGTERM -- "$@" &
  ns_pid=$!
  forward_stop() {
    local inner
    inner=$(cat "/proc/$ns_pid/task/$ns_pid/children" 2>/dev/null) || true
    [[ -z $inner ]] || kill -TERM "$inner" 2>/dev/null || true
  }
  trap forward_stop INT TERM HUP
  local rc
  while :; do
    rc=0
    wait "$ns_pid" || rc=$?
    kill -0 "$ns_pid" 2>/dev/null || break
  done
  exit "$rc"
}
