#pragma once
// The GitOps drift scan: loads a manifest folder, reads each object's live
// state and reports one row per manifest, every copy of an object on its
// own. What the comparison cannot settle alone (a field that differs, or one
// that applying would remove) is settled as kubectl diff settles it: by a
// server-side dry run of applying the manifest, so that only a difference
// the server confirms is a change. It stores nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/gitops/ports.hpp"

namespace lumavane::application::gitops {

class Service {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  Service(std::shared_ptr<ManifestSource> source, std::shared_ptr<LiveReader> live, Clock now)
      : source_(std::move(source)), live_(std::move(live)), now_(std::move(now)) {}

  boost::asio::awaitable<Result<domain::Report>> async_Scan(CallContext ctx, std::string contextName, std::string path);

  const std::shared_ptr<ManifestSource>& source() const { return source_; }
  const std::shared_ptr<LiveReader>& live() const { return live_; }

 private:
  std::shared_ptr<ManifestSource> source_;
  std::shared_ptr<LiveReader> live_;
  Clock now_;
};

// The clock defaults to the system's.
std::shared_ptr<Service> New(std::shared_ptr<ManifestSource> source, std::shared_ptr<LiveReader> live,
                             Service::Clock now = {});

// "gitops service dependencies are not configured" when the service or
// either port is missing.
Status Validate(const std::shared_ptr<Service>& service);

// The scan's steps that need no port.
namespace scan_rules {

// Trimmed and cleaned lexically ("//" and "." go, ".." removes the element
// before it, no trailing "/"); "path is required" or "path must be an
// absolute directory path" otherwise.
Result<std::string> normalizePath(const std::string& path);

// Stable, by source file, API version, kind, namespace, name and status.
void sortDrifts(std::vector<domain::Drift>& rows);

domain::Report buildReport(std::string contextName, std::string path, std::chrono::system_clock::time_point now,
                           std::vector<domain::Drift> rows);

}  // namespace scan_rules

}  // namespace lumavane::application::gitops
