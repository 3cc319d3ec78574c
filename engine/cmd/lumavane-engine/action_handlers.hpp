#pragma once
// The workload action methods: delete, restart, exec and debug containers of
// pods, restart, scale and delete of the controllers, delete of jobs, and
// suspend, resume, delete and trigger of cron jobs.

#include "cluster/manager.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

// Registers, in this order: "pods.delete", "pods.restart", "pods.exec",
// "pods.launchDebugContainer", "deployments.restart", "deployments.scale", "deployments.delete",
// "replicasets.scale", "replicasets.delete", "statefulsets.restart",
// "statefulsets.scale", "statefulsets.delete", "daemonsets.restart",
// "daemonsets.delete", "jobs.delete", "cronjobs.suspend", "cronjobs.resume",
// "cronjobs.delete", "cronjobs.trigger". The manager must outlive the
// server's loop.
void registerActionHandlers(ipc::Server& server, cluster::Manager& manager);

}  // namespace lumavane::engine
