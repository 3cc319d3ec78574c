#pragma once
// The fleet's rules: a cluster's health from its figures, the rows before
// and after a read, and the totals over all rows.

#include <vector>

#include "domain/fleet/types.hpp"

namespace lumavane::domain::fleet {

// "healthy" with nodes, all of them ready, no failed or unhealthy pod and
// no degraded controller; otherwise "degraded" (also a reachable cluster that shows no
// node, as for a user who may not list nodes).
shared::HealthStatus HealthFor(const Overview& o);

// The row of a context before (or without) a good read: offline, figures 0.
Snapshot OfflineSnapshot(const shared::ClusterContext& context, TimePoint fetchedAt);
// The row of a context whose overview was read.
Snapshot HealthySnapshot(const shared::ClusterContext& context, const Overview& overview, TimePoint fetchedAt);

// Groups the rows by cluster: by the UID of the kube-system namespace where
// a row read it, and by API server address and certificate authority where
// it did not (joining a row of that address that read a UID; a context with
// neither is a cluster of its own). Each row names the other contexts of its
// cluster and how it was matched, and one row per cluster is counted in the
// totals, the one that could read most (read rather than offline, then the
// fewest unread parts, then the most nodes and pods seen, then the first
// listed).
void MarkSameClusters(std::vector<Snapshot>& rows);

// Counts every row by status (any status other than healthy or degraded is
// offline) and sums the figures of the rows counted in the totals, offline
// ones included (their figures are 0), saying how many of those clusters
// each figure was read from.
Totals TotalsFor(const std::vector<Snapshot>& rows);

}  // namespace lumavane::domain::fleet
