#pragma once
// The fleet service: reads every context's overview side by side, a few at a
// time and each under a limit of its own, so that a slow or unreachable
// cluster costs only its own row.

#include <chrono>
#include <memory>
#include <optional>

#include "application/fleet/ports.hpp"

namespace lumavane::application::fleet {

inline constexpr const char* kTimedOutWaiting = "Timed out while contacting this cluster.";
inline constexpr const char* kNoOverview = "No overview returned.";

struct ReadLimits {
  // Overview reads running at once: at least `concurrency`, more when the
  // contexts would not all get their turn before the reads must end, up to
  // `maxConcurrency`. A cluster that never answers holds its slot for the
  // whole of `perCluster`, so with many stale contexts a fixed few slots
  // would leave the last contexts unread however healthy they are.
  int concurrency = 6;
  // One read's limit, inside the call's own deadline.
  std::chrono::milliseconds perCluster{6000};
  int maxConcurrency = 32;
  // The reads end this long before the call's deadline, so the answer is
  // written and on its way while the caller, whose own limit for the call
  // is no longer than the call's, still waits for it.
  std::chrono::milliseconds answerReserve{2000};
};

// Reads running at once for `contexts` contexts when the reads have
// `budget` (none: no deadline).
int concurrencyFor(const ReadLimits& limits, std::size_t contexts, std::optional<std::chrono::nanoseconds> budget);

class Service {
 public:
  Service(std::shared_ptr<ContextRepository> contexts, std::shared_ptr<OverviewReader> overviews,
          ReadLimits limits = {})
      : contexts_(std::move(contexts)), overviews_(std::move(overviews)), limits_(limits) {}

  // One row per context in the listed order, offline with the reason when its
  // overview could not be read. Fails only when the contexts cannot be
  // listed. Returns once every read has ended. Runs on a strand.
  boost::asio::awaitable<Result<domain::Result>> async_Read(CallContext ctx);

  const std::shared_ptr<ContextRepository>& contexts() const { return contexts_; }
  const std::shared_ptr<OverviewReader>& overviews() const { return overviews_; }

 private:
  class Slots;
  boost::asio::awaitable<void> async_read_row(CallContext ctx, Slots& slots, domain::Snapshot& row);

  std::shared_ptr<ContextRepository> contexts_;
  std::shared_ptr<OverviewReader> overviews_;
  ReadLimits limits_;
};

std::shared_ptr<Service> New(std::shared_ptr<ContextRepository> contexts, std::shared_ptr<OverviewReader> overviews);

// Fails when the service or either port is missing.
Status Validate(const std::shared_ptr<Service>& service);

}  // namespace lumavane::application::fleet
