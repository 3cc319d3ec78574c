# Timed steps of the test command, in the foreground or side by side (sourced;
# bash). Each says how long it took; a background step's output is kept in
# $step_logs/NAME.log and shown whole when it is waited for, so the output of
# steps that ran at the same time does not interleave.

step_logs=${step_logs:-$(mktemp -d)}
declare -A step_pid=() step_start=()

# run_step NAME COMMAND...: runs COMMAND here; returns its status.
run_step() {
  local name=$1 started=$SECONDS status=0
  shift
  echo "test: $name"
  "$@" || status=$?
  echo "test: $name took $((SECONDS - started)) s (status $status)"
  return $status
}

# start_step NAME COMMAND...: runs COMMAND in the background.
start_step() {
  local name=$1
  shift
  echo "test: $name started"
  step_start[$name]=$(date +%s)
  (
    status=0
    "$@" || status=$?
    date +%s >"$step_logs/$name.end"
    exit $status
  ) >"$step_logs/$name.log" 2>&1 </dev/null &
  step_pid[$name]=$!
}

# finish_step NAME: waits for it, shows its output; returns its status.
finish_step() {
  local name=$1 status=0
  wait "${step_pid[$name]}" || status=$?
  echo "----- $name"
  cat "$step_logs/$name.log"
  echo "test: $name took $(($(cat "$step_logs/$name.end" 2>/dev/null || date +%s) - step_start[$name])) s (status $status)"
  return $status
}
