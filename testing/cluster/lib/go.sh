# Finds the Go toolchain that builds the test cluster (sourced; bash).
# Debian's own Go is too old for the pinned modules and cannot fetch a newer
# toolchain here, so only an installed one counts: on PATH or in
# /usr/local/go/bin, where this kind of machine has it.

# The newest "go" directive of the cluster's modules (the kwok workspace
# asks for 1.26.0).
go_needed() {
  local dir
  dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  { echo "go 1.26.0"; cat "$dir"/modules/*/go.mod; } | sed -n 's/^go \([0-9][0-9.]*\)$/\1/p' | sort -V | tail -n 1
}

# find_go: puts a new enough go first on PATH and succeeds, or prints in
# go_problem why there is none and fails.
find_go() {
  local needed candidate have
  needed=$(go_needed)
  go_problem=
  for candidate in "$(command -v go 2>/dev/null || true)" /usr/local/go/bin/go; do
    [ -n "$candidate" ] && [ -x "$candidate" ] || continue
    have=$(GOTOOLCHAIN=local "$candidate" env GOVERSION 2>/dev/null | sed 's/^go//')
    [ -n "$have" ] || continue
    if [ "$(printf '%s\n%s\n' "$needed" "$have" | sort -V | head -n 1)" = "$needed" ]; then
      PATH=$(dirname "$candidate"):$PATH
      export PATH GOTOOLCHAIN=local
      return 0
    fi
    go_problem="Go $needed or newer is needed to build the local test cluster; $candidate is Go $have"
  done
  [ -n "$go_problem" ] || go_problem="Go $needed or newer is needed to build the local test cluster and none is installed (looked on PATH and in /usr/local/go/bin)"
  return 1
}
