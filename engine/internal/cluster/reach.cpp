/*
 * Turns request results into `heard` or `doubt` calls on the reachability tracker, from single
 * exchanges or from whole operations.
 */
#include "cluster/reach.hpp"

#include <chrono>

#include "kube/rest/api_status.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::cluster {

void note_exchange(watcher::Reachability& reach, const std::string& context, const kube::Outcome& outcome) {
  switch (outcome.kind) {
    case kube::Outcome::Kind::answered:
      // The status counts only for an answered exchange: 403 is heard, 503 is doubt.
      if (outcome.status < 500) {
        reach.heard(context);
      } else {
        reach.doubt(context, outcome.since);
      }
      return;
    case kube::Outcome::Kind::unanswered:
    case kube::Outcome::Kind::failed:
      reach.doubt(context, outcome.since);
      return;
  }
}

void note_outcome(watcher::Reachability& reach, const std::string& context, const Error* failure) {
  if (!failure) {
    reach.heard(context);
    return;
  }
  // Unlike an exchange, the failure is passed without a start time, so the doubt is dated from
  // now.
  const auto now = std::chrono::system_clock::now();
  if (const auto* status = kube::api_status_of(*failure)) {
    if (status->code < 500) {
      reach.heard(context);
    } else {
      reach.doubt(context, now);
    }
    return;
  }
  if (kube::is_connection_failure(*failure) || kube::is_deadline_exceeded(*failure)) reach.doubt(context, now);
}

kube::OutcomeObserver reach_observer(const std::shared_ptr<watcher::Reachability>& reach, std::string context) {
  // The weak pointer keeps a long-lived observer from holding the tracker; once that is gone,
  // outcomes are dropped.
  return [weak = std::weak_ptr(reach), context = std::move(context)](const kube::Outcome& outcome) {
    if (auto reach = weak.lock()) note_exchange(*reach, context, outcome);
  };
}

}  // namespace lumavane::cluster
