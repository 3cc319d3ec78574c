#pragma once
// The probe of each context's server: a GET of /readyz under a short limit,
// whose answer alone decides whether the context is reachable. It runs at a
// steady pace while the context is in use (the current one, or watched), at
// once on evidence that doubts it (a wait that got nothing, a failed
// connection, a 5xx) or hints it came back (an answer while it read
// offline), and while it reads offline, soon and then less often, so its
// return is seen without a click.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "cluster/watcher/reachability.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::live {

struct ProbeTiming {
  // Between probes of a reachable context in use: at most 4 a minute.
  std::chrono::milliseconds steady{15000};
  // The probe's own limit: a server silent for this long is not answering.
  std::chrono::milliseconds limit{5000};
  // While offline: the first wait, doubled up to the last.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds last_retry{8000};
  // The least time between the starts of two probes that evidence asked for.
  std::chrono::milliseconds least_gap{1000};
};

struct MonitorDeps {
  boost::asio::any_io_executor executor;
  watcher::Reachability* reach = nullptr;
  std::function<Result<std::shared_ptr<kube::Client>>(const std::string& context)> client;
  // Whether the context is in use: only those are probed at a steady pace.
  std::function<bool(const std::string& context)> wanted;
  ProbeTiming timing;
};

class ConnectionMonitor {
 public:
  explicit ConnectionMonitor(MonitorDeps deps);
  ~ConnectionMonitor();
  // Evidence about `context` (the reachability's evidence listener): a doubt
  // asks for a probe now; any other evidence keeps the probe of a context in
  // use running, and asks for one now while the context is not connected.
  void evidence(const std::string& context, bool doubt);
  void stop();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The words of a probe's failure to get an answer below 500.
std::string probe_failure_text(const Error& e, std::chrono::milliseconds limit);

}  // namespace lumavane::cluster::live
