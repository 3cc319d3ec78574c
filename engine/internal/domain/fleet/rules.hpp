#pragma once
// The fleet's rules: a cluster's health from its figures, the rows before
// and after a read, and the totals over all rows.

#include <vector>

#include "domain/fleet/types.hpp"

namespace lumavane::domain::fleet {

// "healthy" with nodes, all of them ready, no failed pod and no degraded
// controller; otherwise "degraded" (also a reachable cluster that shows no
// node, as for a user who may not list nodes).
shared::HealthStatus HealthFor(const Overview& o);

// The row of a context before (or without) a good read: offline, figures 0.
Snapshot OfflineSnapshot(const shared::ClusterContext& context, TimePoint fetchedAt);
// The row of a context whose overview was read.
Snapshot HealthySnapshot(const shared::ClusterContext& context, const Overview& overview, TimePoint fetchedAt);

// Counts every row by status (any status other than healthy or degraded is
// offline) and sums the figures of all rows, offline ones included.
Totals TotalsFor(const std::vector<Snapshot>& rows);

}  // namespace lumavane::domain::fleet
