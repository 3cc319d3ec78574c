#pragma once
// The local test cluster of the live watch tests and a kubectl on its
// admin kubeconfig to arrange it.

#include "testing/engine_session.hpp"

namespace lumavane::live_it {

const test_cluster::ClusterEnv& env();
const workloads_it::Kubectl& kubectl();

}  // namespace lumavane::live_it
