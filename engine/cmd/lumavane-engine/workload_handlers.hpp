#pragma once
// The workload read methods: lists, logs, YAML views and pod events.

#include "cluster/manager.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// Registers, in this order: "pods.list", "deployments.list",
// "replicasets.list", "statefulsets.list", "daemonsets.list", "jobs.list",
// "cronjobs.list", "pods.logs", "deployments.yaml", "replicasets.yaml",
// "statefulsets.yaml", "daemonsets.yaml", "jobs.yaml", "cronjobs.yaml",
// "pods.yaml", "pods.events". The manager must outlive the server's loop.
void registerWorkloadHandlers(ipc::Server& server, cluster::Manager& manager);

}  // namespace lumavane::engine
