# Shared by the cluster scripts (sourced, not run).

. "$(dirname "${BASH_SOURCE[0]}")/versions.sh"
cluster_cache=${LUMAVANE_CLUSTER_CACHE:-$(kubernetes_default_cache)}
cluster_bin=$cluster_cache/bin

die() { echo "cluster: $*" >&2; exit 1; }

# Quotes a value for a shell-style KEY='VALUE' line.
env_quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# Reads an env file written by up into the current shell.
load_env() {
  [ -f "$1" ] || die "no such env file: $1"
  # shellcheck disable=SC1090
  . "$1"
  [ -z "${LUMAVANE_CLUSTER_UNAVAILABLE:-}" ] || die "the cluster is unavailable: $LUMAVANE_CLUSTER_UNAVAILABLE"
  [ -d "${LUMAVANE_CLUSTER_WORKDIR:-}" ] || die "the cluster's directory is gone: ${LUMAVANE_CLUSTER_WORKDIR:-}"
}

# start_process NAME EXE COMMAND... starts COMMAND in its own session, detached
# from the caller's terminal and output (log: $logs/NAME.log), and records
# "NAME PID EXE START" in $pids. EXE is the binary the process ends up running,
# which differs from COMMAND's first word when that is a wrapper that execs it;
# START is the process's start time, which with PID names it for good.
start_process() {
  local name=$1 exe
  exe=$(readlink -f "$2")
  shift 2
  setsid "$@" </dev/null >>"$logs/$name.log" 2>&1 &
  local pid=$! tries=0
  echo "$name $pid $exe $(process_start "$pid")" >>"$pids"
  # Until the wrappers have exec'd, the process is not yet what was recorded.
  while [ -e "/proc/$pid" ] && [ "$(process_exe "$pid")" != "$exe" ] && [ $tries -lt 100 ]; do
    sleep 0.02
    tries=$((tries + 1))
  done
}

# write_start_script NAME COMMAND... writes $work/start-NAME, which execs
# COMMAND, so that a restart runs a process again with the same flags.
write_start_script() {
  local name=$1
  shift
  {
    echo "#!/bin/sh"
    printf 'exec'
    printf ' %q' "$@"
    echo
  } >"$work/start-$name"
  chmod +x "$work/start-$name"
}

# The start time of PID in clock ticks since boot (field 22 of its stat);
# nothing for a process that has ended but is not reaped yet.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  [ "$1" != Z ] || return 1
  echo "${20}"
}

# The binary PID runs, also when a rebuild has replaced or moved it since.
process_exe() {
  local exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  exe=${exe% (deleted)}
  echo "${exe/\/bin.old\///bin/}"
}

# process_is PID EXE [START]: PID is still the process that was recorded, so a
# pid the system has handed to another program since is never signalled.
process_is() {
  local pid=$1 exe=$2 start=${3:-}
  if [ -n "$start" ]; then
    [ "$(process_start "$pid")" = "$start" ]
  else
    [ "$(process_exe "$pid")" = "$exe" ]
  fi
}

# stop_processes PIDFILE [NAME [GRACE]] stops the recorded processes (all, or
# those named NAME) in the reverse order of their start, each with SIGTERM and
# after GRACE seconds (default 10) with SIGKILL, and drops their lines from
# PIDFILE.
stop_processes() {
  local pidfile=$1 only=${2:-} grace=${3:-10} name pid exe start deadline kept=()
  [ -f "$pidfile" ] || return 0
  while read -r name pid exe start; do
    [ -n "$name" ] || continue
    if [ -n "$only" ] && [ "$name" != "$only" ]; then
      kept=("$name $pid $exe $start" "${kept[@]}")
      continue
    fi
    process_is "$pid" "$exe" "$start" || continue
    kill -TERM "$pid" 2>/dev/null || true
    deadline=$((SECONDS + grace))
    while process_is "$pid" "$exe" "$start" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    if process_is "$pid" "$exe" "$start"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done < <(tac "$pidfile")
  if [ ${#kept[@]} -eq 0 ]; then : >"$pidfile"; else printf '%s\n' "${kept[@]}" >"$pidfile"; fi
}

# wait_until SECONDS WHAT COMMAND... retries COMMAND until it succeeds.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || { echo "cluster: timed out after ${limit}s waiting for $what" >&2; return 1; }
    sleep 0.2
  done
}

# recorded_alive NAME: the process last recorded as NAME in $pids still runs.
recorded_alive() {
  local line
  line=$(grep "^$1 " "$pids" | tail -n 1) || return 1
  # shellcheck disable=SC2086
  set -- $line
  process_is "$2" "$3" "${4:-}"
}

# wait_for NAME SECONDS WHAT COMMAND... is wait_until that gives up as soon as
# the process recorded as NAME has ended.
wait_for() {
  local name=$1 limit=$2 what=$3
  shift 3
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    recorded_alive "$name" || { echo "cluster: $name ended while waiting for $what" >&2; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "cluster: timed out after ${limit}s waiting for $what" >&2; return 1; }
    sleep 0.2
  done
}

# cluster_cpu PIDFILE: CPU seconds the recorded processes that still run have
# used, so a test run can tell what its cluster cost beside its own steps.
cluster_cpu() {
  local name pid exe start ticks=0 t
  while read -r name pid exe start; do
    process_is "$pid" "$exe" "$start" || continue
    # utime and stime, the 14th and 15th fields, counted after the command name.
    t=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}') || continue
    ticks=$((ticks + ${t:-0}))
  done <"$1"
  echo $((ticks / $(getconf CLK_TCK)))
}

# Stops the whole cluster, clients of the API server first and etcd last: an
# API server whose etcd went first, or whose clients still call it, is slow
# to shut down.
stop_cluster() {
  local name
  for name in kwok kube-scheduler kube-controller-manager kube-apiserver etcd echo; do
    stop_processes "$1" "$name"
  done
  stop_processes "$1"
}

apiserver_ready() {
  curl -fsS --max-time 2 --cacert "$1" "$2/readyz" | grep -qx ok
}

# How long the harness waits for the cluster in all: a loaded machine stalls
# etcd and the API server for seconds at a time.
cluster_patience=120
transient_failures_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)/transient_failures.txt

# failure_passes FILE...: the output in FILE holds a failure worth another
# try and no answer about the request itself (see transient_failures.txt).
failure_passes() {
  ! grep -qF -f <(sed -n 's/^final //p' "$transient_failures_file") -- "$@" &&
    grep -qF -f <(sed -n 's/^retry //p' "$transient_failures_file") -- "$@"
}

# patiently COMMAND... runs COMMAND (a kubectl call, say) again while it fails
# for a reason that passes, for up to $cluster_patience seconds in all, and
# gives back the last run's output and status; any other failure comes back
# at once. COMMAND reads no standard input: a second run would find none.
patiently() {
  local deadline=$((SECONDS + cluster_patience)) pause=1 rc out err
  out=$(mktemp) err=$(mktemp)
  while :; do
    rc=0
    "$@" </dev/null >"$out" 2>"$err" || rc=$?
    [ $rc -ne 0 ] && [ $((SECONDS + pause)) -lt $deadline ] && failure_passes "$out" "$err" || break
    sleep "$pause"
    [ $pause -ge 4 ] || pause=$((pause * 2))
  done
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return $rc
}
