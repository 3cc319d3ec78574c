/*
 * The kubectl is built on the first call and shared by every later one.
 */
#include "testing/live_cluster.hpp"

namespace lumavane::live_it {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

const workloads_it::Kubectl& kubectl() {
  static const workloads_it::Kubectl k(env().kubeconfig_admin());
  return k;
}

}  // namespace lumavane::live_it
