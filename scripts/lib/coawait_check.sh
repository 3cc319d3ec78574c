#!/usr/bin/env bash
# Refuses a class object with a destructor built in the full-expression of a
# co_await: a braced aggregate, a lambda with captures, a conditional yielding
# an object, an aggregate default argument. GCC 12 destroys such objects
# twice. The shapes are the clang-query matchers in coawait_check/; what they
# must and must not find is in coawait_check/cases, run by
# coawait_check_test.sh.
#
# Usage: coawait_check.sh [-p BUILD_DIR] [-j JOBS] FILE...
# The files are read with the compile commands of BUILD_DIR (default: build),
# JOBS at a time (default: one a core); what is found in the project's
# headers they include is reported too. Files that mention no co_await, nor
# does their own header, are not read.
# Ends non-zero when something is found or a file cannot be read.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build
jobs=$(nproc)
while getopts p:j: opt; do
  case $opt in
    p) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-p BUILD_DIR] [-j JOBS] FILE..." >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
query=$top/scripts/lib/coawait_check/matchers.query
clang_query=$(command -v clang-query-14 || command -v clang-query) ||
  { echo "coawait: clang-query is missing (scripts/setup installs clang-tools-14)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] ||
  { echo "coawait: no $build/compile_commands.json" >&2; exit 1; }

todo=()
for f in "$@"; do
  case $f in
    # A header is read through its own source file, or through those that include it.
    *.hpp | *.h)
      [ -f "${f%.*}.cpp" ] || continue
      f=${f%.*}.cpp
      ;;
  esac
  grep -q co_await "$f" 2>/dev/null || grep -qs co_await "${f%.*}.hpp" || continue
  abs=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  if ! grep -qF "\"file\": \"$abs\"" "$build/compile_commands.json"; then
    echo "coawait: $f is in no target of $build; not checked"
    continue
  fi
  todo+=("$f")
done
[ ${#todo[@]} -gt 0 ] || exit 0
mapfile -t todo < <(printf '%s\n' "${todo[@]}" | sort -u)

# One file a run, so a slow file does not hold the others back; a finding in a
# header is reported once however many files include it.
export clang_query query build
out=$(printf '%s\0' "${todo[@]}" | xargs -0 -r -P "$jobs" -n 1 bash -c '
  text=$("$clang_query" -p "$build" -f "$query" --extra-arg=-Wno-unknown-warning-option "$1" 2>&1)
  # clang-query ends with 0 whatever it met: a file that does not compile
  # could hide a finding, so its errors are findings too.
  printf "%s\n" "$text" | grep -E ": (fatal )?error: |^[0-9]+:[0-9]+: " | sed "s|^|$1: |"
  printf "%s\n" "$text" | sed -nE "s/^(.*:[0-9]+:[0-9]+): note: \"([a-z-]+)\" binds here$/\1 \2/p" |
    grep -vE " (await-)?fe$"
' _)

status=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case "${line##* }" in
    aggregate) what="a braced aggregate whose members have destructors" ;;
    await-inside) what="a braced aggregate or lambda with a co_await among its initializers" ;;
    lambda) what="a lambda whose captures have destructors" ;;
    conditional) what="a conditional expression yielding an object" ;;
    default-argument) what="a default argument that builds an aggregate, lambda or conditional object" ;;
    *) echo "coawait: $line" >&2; status=1; continue ;;
  esac
  echo "${line% *}: $what is built in the full-expression of a co_await; GCC 12 destroys it twice: name it in a local first" >&2
  status=1
done < <(printf '%s\n' "$out" | sed "s|^$top/||" | sort -u)
exit $status
