#!/usr/bin/env bash
# clang-tidy and the co_await check (coawait_check.sh) on the given C++
# source files, in parallel, with the compile flags of a configure-only build
# in build-lint. A file that passed is not checked again until it, its own
# header, .clang-tidy, the co_await check or its compile command changes.
# What passed is remembered beside ccache's cache, so a new clone (CI clones
# afresh) checks only what differs.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
lint_dir=$top/build-lint
passed_dir=${LUMAVANE_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumavane-tidy-passed}

if [ ! -f "$lint_dir/compile_commands.json" ] || [ CMakeLists.txt -nt "$lint_dir/compile_commands.json" ] ||
  [ -n "$(find . -path ./node_modules -prune -o -name CMakeLists.txt -newer "$lint_dir/compile_commands.json" -print -quit)" ]; then
  mkdir -p "$lint_dir"
  cmake -S . -B "$lint_dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DLUMAVANE_UNITY=OFF -DLUMAVANE_PCH=OFF >"$lint_dir/configure.log" 2>&1 ||
    { cat "$lint_dir/configure.log" >&2; exit 1; }
fi
# Sources that include generated headers (protoc's) need them made first.
if grep -q lumavane_generated_code "$lint_dir/build.ninja" 2>/dev/null; then
  cmake --build "$lint_dir" --target lumavane_generated_code >"$lint_dir/generate.log" 2>&1 ||
    { cat "$lint_dir/generate.log" >&2; exit 1; }
fi
mkdir -p "$passed_dir"

# One key a file: its text and its header's, the checks' configuration and
# its compile command with the checkout's own path taken out.
key_of() {
  local f=$1 header=${1%.*}.hpp
  {
    cat "$f" .clang-tidy scripts/lib/coawait_check.sh scripts/lib/coawait_check/matchers.query
    [ ! -f "$header" ] || cat "$header"
    grep -F "\"file\": \"$top/$f\"" -B3 "$lint_dir/compile_commands.json" | sed "s|$top|@top@|g"
  } | sha256sum | cut -c1-32
}

todo=()
for f in "$@"; do
  if ! grep -qF "\"file\": \"$top/$f\"" "$lint_dir/compile_commands.json"; then
    echo "tidy: $f is in no target; not checked"
    continue
  fi
  [ -e "$passed_dir/$(key_of "$f")" ] || todo+=("$f")
done
echo "tidy: ${#todo[@]} of $# files to check"
[ ${#todo[@]} -gt 0 ] || exit 0

export top lint_dir passed_dir
export -f key_of
printf '%s\0' "${todo[@]}" | xargs -0 -P "$(nproc)" -n 1 bash -c '
  f=$1
  if out=$(clang-tidy -p "$lint_dir" --quiet --extra-arg=-Wno-unknown-warning-option "$f" 2>&1) &&
    out=$(scripts/lib/coawait_check.sh -p "$lint_dir" -j 1 "$f" 2>&1); then
    touch "$passed_dir/$(key_of "$f")"
  else
    printf "%s\n" "$out" >&2
    exit 1
  fi' _
