#!/usr/bin/env bash
# The step table's CPU times under the same shell options as scripts/test: a
# foreground step that only waits must not be charged with the background
# step that ended meanwhile, and the background step keeps its own. Work is
# counted in loop turns, not seconds, so a loaded machine changes nothing.
set -euo pipefail
step_logs=$(mktemp -d)
trap 'rm -rf "$step_logs"' EXIT
. "$(dirname "$0")/steps.sh"

# About two CPU seconds of shell arithmetic, in a process of its own as a
# step's commands are.
work() { bash -c 'i=0; while [ $i -lt 600000 ]; do i=$((i + 1)); done'; }
wait_for_work() { while [ ! -f "$step_logs/work.end" ]; do sleep 0.2; done; }

start_step work work
run_step waiting wait_for_work >/dev/null
finish_step work >/dev/null
read -r _ waiting_cpu <"$step_logs/waiting.times"
read -r _ work_cpu <"$step_logs/work.times"
status=0
if [ "$work_cpu" -lt 1 ]; then
  echo "the background step's CPU time is $work_cpu s, want its own work (about 2 s)" >&2
  status=1
fi
if [ "$waiting_cpu" -ge "$work_cpu" ]; then
  echo "the waiting step is charged $waiting_cpu s of CPU, which the background step ($work_cpu s) spent" >&2
  status=1
fi
exit $status
