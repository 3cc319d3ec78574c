/*
 * Classifies API server failures by their reason text first and by HTTP code only when no reason
 * matches, then narrows the result to the four refusals.
 */
#include "adapters/outbound/kubernetes/status_kind.hpp"

#include <string_view>

namespace lumavane::kubernetes {

const char* kind_of_status(const kube::ApiStatus& s) {
  namespace kind = shared::kind;
  const auto& r = s.reason;
  if (r == "NotFound") return kind::not_found;
  if (r == "Unauthorized") return kind::unauthorized;
  if (r == "Forbidden") return kind::forbidden;
  if (r == "Conflict" || r == "AlreadyExists") return kind::conflict;
  if (r == "Timeout" || r == "ServerTimeout" || r == "TooManyRequests") return kind::timeout;
  if (r == "ServiceUnavailable" || r == "InternalError") return kind::unavailable;
  // Reached only by reasons not named above: 422 "Invalid" ends here as invalid, while 502 falls
  // through.
  if (s.code >= 400 && s.code <= 499) return kind::invalid;
  return kind::unavailable;
}

namespace {

const char* as_refusal(std::string_view k) {
  namespace kind = shared::kind;
  for (const char* refusal : {kind::not_found, kind::unauthorized, kind::forbidden, kind::conflict}) {
    // Returns the constant and not `k`, so the pointer outlives the error it was read from.
    if (k == refusal) return refusal;
  }
  return nullptr;
}

}  // namespace

const char* refusal_kind(const Error& e) {
  if (const auto* k = shared::KindOf(e)) return as_refusal(*k);
  const auto* status = kube::api_status_of(e);
  return status ? as_refusal(kind_of_status(*status)) : nullptr;
}

}  // namespace lumavane::kubernetes
