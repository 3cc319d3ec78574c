#include <algorithm>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::summary {

WarningEventsSummary summarizeWarningEvents(const bj::value* events) {
  constexpr std::size_t kept = 10;
  WarningEventsSummary summary;
  for (const auto& event : items_of(events)) {
    if (string_at(event, {"type"}) == "Warning") summary.newest.push_back(eventItemFromEvent(event));
  }
  // By the timestamp's text, greatest first.
  std::stable_sort(summary.newest.begin(), summary.newest.end(),
                   [](const PodEventItem& a, const PodEventItem& b) { return a.lastTimestamp > b.lastTimestamp; });
  summary.count = static_cast<int>(summary.newest.size());
  if (summary.newest.size() > kept) summary.newest.resize(kept);
  return summary;
}

}  // namespace lumavane::cluster::summary
