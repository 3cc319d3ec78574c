# The Kubernetes versions the test cluster can run (sourced; bash). CI builds
# the pinned one; LUMAVANE_KUBERNETES_VERSION picks another of the list: the
# oldest and the newest minor release the project is tested against. Each has
# its own module under modules/ and, by default, its own cache directory, so
# building one never invalidates another.

kubernetes_pinned=v1.34.4
kubernetes_versions=(v1.30.14 v1.34.4 v1.37.3)
kubernetes_version=${LUMAVANE_KUBERNETES_VERSION:-$kubernetes_pinned}

# kubernetes_version_known: succeeds when the requested version is listed.
kubernetes_version_known() {
  local v
  for v in "${kubernetes_versions[@]}"; do [ "$v" = "$kubernetes_version" ] && return 0; done
  return 1
}

# The module that builds the requested version.
kubernetes_module_dir() {
  local modules
  modules=$(cd "$(dirname "${BASH_SOURCE[0]}")/../modules" && pwd)
  if [ "$kubernetes_version" = "$kubernetes_pinned" ]; then
    echo "$modules/kubernetes"
  else
    local minor=${kubernetes_version%.*}
    echo "$modules/kubernetes-$minor"
  fi
}

# The cache of the requested version: the pinned one keeps its old place.
kubernetes_default_cache() {
  local base=${XDG_CACHE_HOME:-$HOME/.cache}/lumavane-test-cluster
  if [ "$kubernetes_version" = "$kubernetes_pinned" ]; then echo "$base"; else echo "$base-$kubernetes_version"; fi
}

# kube_apiserver_version_flags VERSION: what the API server of that version
# needs beyond the common flags. From v1.37 the lease endpoint reconciler
# refuses a loopback advertise address; the older ones only log its failure,
# so none of them loses anything without it.
kube_apiserver_version_flags() {
  case $1 in
    v1.30.* | v1.34.*) ;;
    *) echo "--endpoint-reconciler-type=none" ;;
  esac
}
