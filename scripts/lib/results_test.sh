#!/usr/bin/env bash
# The test command's summary over JUnit files, under the same shell options
# as scripts/test: files without failures or skips must count too.
set -euo pipefail
. "$(dirname "$0")/results.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/clean.xml" <<'XML'
<testsuite tests="2"><testcase name="a"/><testcase name="b"></testcase></testsuite>
XML
cat >"$dir/mixed.xml" <<'XML'
<testsuite><testcase name="c"><failure message="x"/></testcase><testcase name="d"><skipped/></testcase>
<testcase name="e"><error type="crash">boom</error></testcase></testsuite>
XML

status=0
check() {
  if [ "$2" != "$3" ]; then
    echo "$1: got '$2', want '$3'" >&2
    status=1
  fi
}
read -r t f s < <(count_results "$dir/clean.xml")
check "clean file" "$t $f $s" "2 0 0"
read -r t f s < <(count_results "$dir/clean.xml" "$dir/mixed.xml" "$dir/absent.xml")
check "clean, mixed and absent files" "$t $f $s" "5 2 1"
check "summary" "$(summary_line 5 2 1)" "2 passed, 2 failed, 1 skipped"
check "summary without skips" "$(summary_line 2 0 0)" "2 passed, 0 failed"
check "summary of a broken step" "$(summary_line 2 0 0 1)" "2 passed, 0 failed; 1 step(s) failed outside the tests"
exit $status
