#pragma once
// Notices kubeconfig changes made outside the engine: watches one directory,
// debounces bursts of relevant file events to one reload, then calls
// on_change. A timer pending when the loop ends still fires once. The loop,
// its reloads and its stop run on one strand; the loop alone closes the
// watch's descriptor.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include "errors/result.hpp"
#include "kubewatch/kubeconfig_source.hpp"

namespace lumavane::kubewatch {

class DirectoryWatch;

class Watcher {
 public:
  Watcher(boost::asio::strand<boost::asio::any_io_executor> strand, std::shared_ptr<KubeconfigSource> source,
          std::function<void()> on_change);
  ~Watcher();

  // Fails when the data directory or the watch cannot be set up; a missing
  // directory is success without a watch.
  Status Start();
  // Ends the loop (on the strand, soon after); later calls do nothing.
  void Stop();

 private:
  struct Shared;  // what the loop and its timers keep after Stop
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  std::shared_ptr<Shared> shared_;
  std::mutex mu_;
  bool stopped_ = false;
  // The loop owns the watch; Stop only reaches it while the loop runs.
  std::weak_ptr<DirectoryWatch> watch_;
};

}  // namespace lumavane::kubewatch
