# Counting what the test steps ran, from their JUnit files (sourced; bash).
# ctest and vitest both write one <testcase> per test, with a <failure> (or
# <error>) child when it failed and a <skipped> child when it did not run.

# count_results FILE...: prints "TESTS FAILED SKIPPED" over the files.
count_results() {
  local tests=0 failed=0 skipped=0 f n
  for f in "$@"; do
    [ -f "$f" ] || continue
    n=$(grep -o '<testcase[ >]' "$f" | wc -l || true); tests=$((tests + n))
    n=$(grep -oE '<(failure|error)[ >/]' "$f" | wc -l || true); failed=$((failed + n))
    n=$(grep -oE '<skipped[ >/]' "$f" | wc -l || true); skipped=$((skipped + n))
  done
  echo "$tests $failed $skipped"
}

# summary_line TESTS FAILED SKIPPED [STEP_FAILURES]: the last line of a test run.
summary_line() {
  local tests=$1 failed=$2 skipped=$3 broken=${4:-0}
  local passed=$((tests - failed - skipped))
  local line="$passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || line="$line, $skipped skipped"
  [ "$broken" -eq 0 ] || line="$line; $broken step(s) failed outside the tests"
  echo "$line"
}
