# Timed steps of the test command, in the foreground or side by side (sourced;
# bash). Each says how long it took; a background step's output is kept in
# $step_logs/NAME.log and shown whole when it is waited for, so the output of
# steps that ran at the same time does not interleave. step_table lists every
# step's wall and CPU time at the end, so a run shows where the time went.

step_logs=${step_logs:-$(mktemp -d)}
declare -A step_pid=() step_start=()
step_names=()

# children_cpu VAR: sets VAR to the CPU seconds (user and system) of this
# shell's children that have ended, and of theirs that they waited for.
# Processes left running as daemons (the test cluster's servers) are not in
# it. It sets a variable rather than printing: in a command substitution,
# times would count the substitution's own subshell.
children_cpu() {
  local f=$step_logs/.times.$BASHPID
  times >"$f"
  printf -v "$1" '%s' "$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] + 0.5 }' "$f")"
  rm -f "$f"
}

# step_record NAME WALL CPU: keeps a step's figures for step_table.
step_record() {
  step_names+=("$1")
  echo "$2 $3" >"$step_logs/$1.times"
}

# run_step NAME COMMAND...: runs COMMAND in the foreground; returns its
# status. Its CPU time is counted in a subshell of its own: this shell's count
# also takes in the background steps it reaps meanwhile.
run_step() {
  local name=$1 started=$SECONDS status=0
  shift
  echo "test: $name"
  (
    status=0
    "$@" || status=$?
    children_cpu cpu
    echo "$cpu" >"$step_logs/$name.cpu"
    exit $status
  ) || status=$?
  step_record "$name" $((SECONDS - started)) "$(cat "$step_logs/$name.cpu" 2>/dev/null || echo 0)"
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
    children_cpu cpu
    echo "$cpu" >"$step_logs/$name.cpu"
    exit $status
  ) >"$step_logs/$name.log" 2>&1 </dev/null &
  step_pid[$name]=$!
}

# finish_step NAME: waits for it, shows its output; returns its status.
finish_step() {
  local name=$1 status=0 took
  wait "${step_pid[$name]}" || status=$?
  echo "----- $name"
  cat "$step_logs/$name.log"
  took=$(($(cat "$step_logs/$name.end" 2>/dev/null || date +%s) - step_start[$name]))
  step_record "$name" "$took" "$(cat "$step_logs/$name.cpu" 2>/dev/null || echo 0)"
  echo "test: $name took $took s (status $status)"
  return $status
}

# step_table [FILE...]: one line a step, in the order they ended, after the
# lines of FILE (steps timed before this command, as "NAME WALL CPU" lines).
step_table() {
  local f name wall cpu
  for f in "$@"; do
    [ -f "$f" ] || continue
    while read -r name wall cpu; do
      printf 'time: %-18s wall %5d s  cpu %6d s\n' "$name" "$wall" "$cpu"
    done <"$f"
  done
  for name in "${step_names[@]}"; do
    read -r wall cpu <"$step_logs/$name.times"
    printf 'time: %-18s wall %5d s  cpu %6d s\n' "$name" "$wall" "$cpu"
  done
}
