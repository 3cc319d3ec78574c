#pragma once
// What the diagnosis service needs from outside: everything the cluster says
// about one pod, in one snapshot.

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/diagnosis/evidence.hpp"
#include "errors/result.hpp"

namespace lumavane::application::diagnosis {

namespace domain = lumavane::domain::diagnosis;

struct Params {
  std::string ContextName;  // as the caller sent it; empty for the current context
  std::string Namespace;    // trimmed, not empty
  std::string PodName;      // trimmed, not empty
};

class EvidenceCollector {
 public:
  virtual ~EvidenceCollector() = default;
  // Fails only when the pod cannot be read; the other pieces that fail are
  // left empty in the snapshot (or carry their error, as logs do).
  virtual boost::asio::awaitable<Result<std::optional<domain::Snapshot>>> async_Collect(CallContext ctx,
                                                                                        Params params) = 0;
};

}  // namespace lumavane::application::diagnosis
