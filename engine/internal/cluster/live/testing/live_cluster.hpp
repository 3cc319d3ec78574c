#pragma once
// The local test cluster of the live watch tests and a kubectl on its
// admin kubeconfig to arrange it.

#include "testing/engine_session.hpp"
#include "testing/json_member.hpp"
#include "testing/notification_session.hpp"

namespace lumavane::live_it {

// The names the live watch tests read by.
using engine::testing::member;
using engine::testing::NotificationSession;
using engine::testing::text_is;
using workloads_it::TestNamespace;

const test_cluster::ClusterEnv& env();
const workloads_it::Kubectl& kubectl();

}  // namespace lumavane::live_it
