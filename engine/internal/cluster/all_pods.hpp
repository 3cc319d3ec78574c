#pragma once
// Every pod of a context read once for all who want them at about the same
// time: the overview's figures, the page's pod list and the pod watch's
// start share one read instead of each listing 150,000 pods again. A read
// in flight is joined; a finished one is taken again for a few seconds
// after it ended, as long as no pod change has gone to the page since it
// began.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "cluster/watcher/pod_versions.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster {

// One read of the pods of a namespace ("" for all): the page's rows, the
// versions it will hold, and the overview's figures.
struct PodsRead {
  // The rows' JSON text, each piece comma-separated rows, in the server's order.
  std::vector<std::string> rows;
  std::size_t count = 0;
  std::vector<watcher::PodVersions::Row> versions;
  // Each of those pods' creation time in seconds, kNoCreationTime where it
  // has none: the pod watch tells the pods made after it started.
  std::vector<std::int64_t> created;
  static constexpr std::int64_t kNoCreationTime = INT64_MIN;
  std::string version;  // the list's resource version
  summary::OverviewPodAggregate figures;
};
using PodsReadPtr = std::shared_ptr<const PodsRead>;

boost::asio::awaitable<Result<PodsRead>> async_read_pods(kube::Client& client, CallContext ctx, std::string ns);

class AllPodReads {
 public:
  // Who asks. The page's list and the pod watch's start take a read that
  // ended up to kReuse ago: both follow on from the version it was read at.
  // The overview takes one of theirs within its own freshness, never one it
  // made itself: past that freshness it wants its figures read again.
  enum class Reader { overview, page_list, pod_watch };
  static constexpr std::chrono::milliseconds kReuse{5000};
  // The bound of one read: the page's pod list's own.
  static constexpr std::chrono::seconds kReadLimit{60};

  explicit AllPodReads(boost::asio::any_io_executor executor);

  ~AllPodReads();
  AllPodReads(const AllPodReads&) = delete;
  AllPodReads& operator=(const AllPodReads&) = delete;

  using Read = std::function<boost::asio::awaitable<Result<PodsRead>>(CallContext)>;
  // The context's pods: joins the read in flight, takes the last one again
  // as `who` may (above) while `sent` (how many pod changes the page has
  // been sent) has not moved since it began, or starts `read`. The read runs
  // under its own bound, not the first caller's; each caller waits no longer
  // than its `ctx`. The reads in flight are cancelled when this goes.
  boost::asio::awaitable<Result<PodsReadPtr>> async_get(CallContext ctx, std::string context, std::uint64_t sent,
                                                        Reader who, Read read);

  // How many reads have been started, for tests.
  std::uint64_t started() const;

 private:
  struct Call;
  struct State;
  static boost::asio::awaitable<void> run(std::shared_ptr<State> state, std::shared_ptr<Call> call, std::string context,
                                          std::uint64_t sent, Reader by, Read read);

  boost::asio::any_io_executor executor_;
  // Shared with the reads and their expiry, which may outlive this.
  std::shared_ptr<State> state_;
};

}  // namespace lumavane::cluster
