# The interface's two exports (sourced; bash): built by apps/desktop/scripts/build
# --e2e, or taken from the cache when nothing the build reads has changed since
# (the files under apps/desktop that git tracks or does not ignore, and the node
# version; not the browser tests, nor the contract samples, which the engine's
# tests write again on every run and only tests read). CI clones afresh, so a run that changes no interface file copies
# the exports instead of building them again.

exports_cache=${LUMAVANE_EXPORTS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumavane-exports}

exports_inputs=(apps/desktop ':!apps/desktop/e2e/**' ':!apps/desktop/contract/samples/**')

exports_key() {
  {
    node --version
    git ls-files -co --exclude-standard -- "${exports_inputs[@]}" | LC_ALL=C sort
    git ls-files -co --exclude-standard -z -- "${exports_inputs[@]}" | LC_ALL=C sort -z | xargs -0 -r cat 2>/dev/null
  } | sha256sum | cut -c1-32
}

# build_exports: leaves apps/desktop/out and apps/desktop/out-e2e as the sources
# build them.
build_exports() {
  local key entry app=apps/desktop
  key=$(exports_key)
  entry=$exports_cache/$key
  if [ -f "$entry/complete" ]; then
    rm -rf "$app/out" "$app/out-e2e"
    cp -a "$entry/out" "$entry/out-e2e" "$app/" || return 1
    echo "exports: nothing they are built from changed; copied from $entry"
    return 0
  fi
  "$app/scripts/build" --e2e || return 1
  mkdir -p "$exports_cache"
  rm -rf "$entry.partial"
  mkdir -p "$entry.partial"
  cp -a "$app/out" "$app/out-e2e" "$entry.partial/" && touch "$entry.partial/complete" &&
    rm -rf "$entry" && mv "$entry.partial" "$entry" || rm -rf "$entry.partial"
  # The three newest builds are kept.
  ls -1dt "$exports_cache"/*/ 2>/dev/null | tail -n +4 | xargs -r rm -rf
}
