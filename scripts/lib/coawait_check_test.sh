#!/usr/bin/env bash
# The co_await check over its table of cases: in each file of
# coawait_check/cases, the lines marked "// flagged" must be reported and no
# other line may be.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/coawait_check/cases
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

files=("$cases"/*.cpp)
{
  echo "["
  sep=""
  for f in "${files[@]}"; do
    printf '%s{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -Wall -c %s"}\n' "$sep" "$cases" "$f" "$f"
    sep=","
  done
  echo "]"
} >"$dir/compile_commands.json"

# The check ends non-zero when it finds something, as it must here.
"$here/coawait_check.sh" -p "$dir" "${files[@]}" 2>"$dir/found" >/dev/null || true
if grep -v ': .* is built in the full-expression of a co_await' "$dir/found" >&2; then
  echo "coawait_check_test: the check could not read the cases (above)" >&2
  exit 1
fi

status=0
for f in "${files[@]}"; do
  name=${f#"$here/"}
  want=$( (grep -n '// flagged' "$f" || true) | cut -d: -f1 | sort -n | tr '\n' ' ')
  got=$( (grep -F "scripts/lib/$name:" "$dir/found" || true) | cut -d: -f2 | sort -nu | tr '\n' ' ')
  if [ "$want" != "$got" ]; then
    echo "$name: flagged lines ${got:-none}, want ${want:-none}" >&2
    status=1
  fi
done
[ $status -ne 0 ] || echo "coawait_check_test: ${#files[@]} case files judged right"
exit $status
