#include "cluster/reach.hpp"

#include <chrono>

#include "kube/rest/api_status.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::cluster {

std::optional<std::string> reach_failure(const Error& e, bool deadline_counts) {
  if (const auto* status = kube::api_status_of(e)) {
    if (status->code < 500) return std::nullopt;
    return e.text();
  }
  using kube::TransportErrc;
  if (e.is(TransportErrc::connect_failed) || e.is(TransportErrc::tls_failed) || e.is(TransportErrc::connection_lost)) {
    return e.text();
  }
  if (deadline_counts && kube::is_deadline_exceeded(e)) return e.text();
  // Anything else (a context without a client, an answer we could not
  // read, a cancellation) says nothing about the server.
  return std::nullopt;
}

void note_outcome(watcher::Reachability& reach, const std::string& context, const Error* failure,
                  bool deadline_counts) {
  const auto now = std::chrono::system_clock::now();
  if (!failure) {
    reach.answered(context, now);
    return;
  }
  if (auto words = reach_failure(*failure, deadline_counts)) {
    reach.unreachable(context, now, std::move(*words));
  } else if (kube::api_status_of(*failure)) {
    reach.answered(context, now);
  }
}

}  // namespace lumavane::cluster
