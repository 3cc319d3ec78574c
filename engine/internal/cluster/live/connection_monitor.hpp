#pragma once
// While a context that is in use reads offline, its server is asked now and
// then for /readyz under a short limit, so its return is seen at once, not
// at the next retry of a watch (up to 16 s later), and without a click.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "cluster/watcher/reachability.hpp"
#include "errors/result.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::live {

struct MonitorDeps {
  boost::asio::any_io_executor executor;
  watcher::Reachability* reach = nullptr;
  std::function<Result<std::shared_ptr<kube::Client>>(const std::string& context)> client;
  // Whether the context is in use (the current one, or watched): only those
  // are asked.
  std::function<bool(const std::string& context)> wanted;
  std::chrono::milliseconds period{1000};
  std::chrono::milliseconds limit{2000};
};

class ConnectionMonitor {
 public:
  explicit ConnectionMonitor(MonitorDeps deps);
  ~ConnectionMonitor();
  // The context reads offline: ask its server until it answers, unless
  // that is being done already.
  void offline(const std::string& context);
  void stop();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace lumavane::cluster::live
