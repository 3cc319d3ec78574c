#pragma once
// What the resource watcher needs of the cluster manager: a client for long
// streams per context, and the drop of a context's cached overviews.

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/all_pods.hpp"
#include "cluster/watcher/pod_versions.hpp"
#include "cluster/watcher/reachability.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster {

class Manager;

class WatchSource {
 public:
  virtual ~WatchSource() = default;
  // A client of the context's configuration without the per-request time
  // limit, so a watch is not cut after 10 s, and with a rate limit of its
  // own, so it never waits behind the list screens' watches.
  virtual Result<std::shared_ptr<kube::Client>> stream_client(const std::string& context) = 0;
  virtual void invalidate_overview(const std::string& context) = 0;
  // What the page holds of each pod, shared with the pod lists.
  virtual watcher::PodVersions& pod_versions() = 0;
  // Where the watches' outcomes go as evidence of reaching the server;
  // none by default.
  virtual watcher::Reachability* reachability() { return nullptr; }
  // The read of every pod of the context that the overview and the page's
  // pod list share, or its failure; nothing where the source has no such
  // read (the watch lists the pods itself), as by default.
  virtual boost::asio::awaitable<std::optional<Result<PodsReadPtr>>> async_all_pods(std::string context,
                                                                                    CallContext ctx) {
    co_return std::nullopt;
  }
};

// The manager as a watch source; the manager must outlive every watch task.
std::shared_ptr<WatchSource> manager_watch_source(Manager& manager);

}  // namespace lumavane::cluster
