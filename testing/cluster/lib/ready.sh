# When the cluster is ready for every test (sourced after common.sh).
#
# "Serving" is not enough: the RBAC authorizer learns of the manifests' roles
# from a watch, and after a restart of the API server the controllers and
# KWOK come back to it with growing delays. So each check below asks for the
# effect a test relies on, and the last one runs a pod through the scheduler
# and KWOK.

# can_i KUBECTL... VERB RESOURCE NAMESPACE USER: what the authorizer says (yes/no).
can_i() {
  local user=${*: -1} ns=${*: -2:1} resource=${*: -3:1} verb=${*: -4:1}
  local kubectl=("${@:1:$#-4}")
  "${kubectl[@]}" auth can-i "$verb" "$resource" -n "$ns" --as "$user" --as-group lumavane-testers 2>/dev/null || true
}

# access_is WANT KUBECTL... VERB RESOURCE NAMESPACE USER
access_is() {
  local want=$1
  shift
  [ "$(can_i "$@")" = "$want" ]
}

# One allowed and one refused action per test identity, as the manifests grant them.
identities_in_effect() {
  access_is yes "$@" list pods lumavane-restricted lumavane-restricted &&
    access_is no "$@" list pods default lumavane-restricted &&
    access_is yes "$@" list pods default lumavane-token-user &&
    access_is no "$@" create pods default lumavane-token-user &&
    access_is yes "$@" list pods default lumavane-exec-user &&
    access_is no "$@" delete pods default lumavane-exec-user
}

# A pod in a namespace of its own is scheduled and Running, and the
# namespace's default service account was made by the controller manager.
probe_pod_runs() {
  local ns=lumavane-ready-probe-$RANDOM$RANDOM namespace pod
  local ok=0
  # Applied, not created: a second run after a time-out finds what the first made.
  namespace=$(mktemp) pod=$(mktemp)
  echo '{"apiVersion":"v1","kind":"Namespace","metadata":{"name":"'"$ns"'"}}' >"$namespace"
  echo '{"apiVersion":"v1","kind":"Pod","metadata":{"name":"probe"},"spec":{"containers":[{"name":"app","image":"registry.example/probe:1"}]}}' >"$pod"
  patiently "$@" apply -f "$namespace" >/dev/null &&
    wait_until "$cluster_patience" "the default service account of a new namespace (the controller manager)" \
      "$@" get serviceaccount default -n "$ns" &&
    patiently "$@" apply -n "$ns" -f "$pod" >/dev/null &&
    patiently "$@" wait --for=condition=Ready --timeout="${cluster_patience}s" -n "$ns" pod/probe >/dev/null || ok=1
  rm -f "$namespace" "$pod"
  if [ $ok -ne 0 ]; then
    echo "cluster: the probe pod did not run (the scheduler or KWOK): $("$@" get pod -n "$ns" probe -o wide 2>&1 | tail -n 1)" >&2
  fi
  # The pod is gone before any test starts (some count every pod of the
  # cluster); the empty namespace may go away meanwhile.
  patiently "$@" delete pod -n "$ns" probe --grace-period=0 --force --wait=true >/dev/null 2>&1 || true
  patiently "$@" delete namespace "$ns" --wait=false >/dev/null 2>&1 || true
  return $ok
}

# wait_cluster_ready KUBECTL...: returns once every check holds, or fails
# saying which did not.
wait_cluster_ready() {
  wait_until "$cluster_patience" "the nodes to be Ready" "$@" wait --for=condition=Ready --timeout=5s node --all
  local ns
  for ns in default lumavane-restricted; do
    wait_until "$cluster_patience" "the default service account in $ns" "$@" get serviceaccount default -n "$ns"
  done
  wait_until "$cluster_patience" "the test identities' permissions to be in effect" identities_in_effect "$@"
  probe_pod_runs "$@"
}
