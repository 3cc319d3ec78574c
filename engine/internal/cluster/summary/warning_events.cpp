#include <algorithm>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::summary {

namespace {

constexpr std::size_t kept = 10;

bool newer(const PodEventItem& a, const PodEventItem& b) { return a.lastTimestamp > b.lastTimestamp; }

}  // namespace

void WarningEventsTally::add(const bj::value& event) {
  if (string_at(event, {"type"}) != "Warning") return;
  ++count_;
  auto item = eventItemFromEvent(event);
  if (newest_.size() < kept) {
    newest_.push_back(std::move(item));
    return;
  }
  // Only the kept rows are held, however many the pages bring.
  auto oldest =
      std::min_element(newest_.begin(), newest_.end(), [](const auto& a, const auto& b) { return newer(b, a); });
  if (newer(item, *oldest)) *oldest = std::move(item);
}

WarningEventsSummary WarningEventsTally::take() && {
  WarningEventsSummary summary;
  summary.newest = std::move(newest_);
  // By the timestamp's text, greatest first.
  std::stable_sort(summary.newest.begin(), summary.newest.end(), newer);
  summary.count = count_;
  return summary;
}

WarningEventsSummary summarizeWarningEvents(const bj::value* events) {
  WarningEventsTally tally;
  for (const auto& event : items_of(events)) tally.add(event);
  return std::move(tally).take();
}

}  // namespace lumavane::cluster::summary
