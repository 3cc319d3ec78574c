/*
 * Parses the node metrics answer into usage per node and usage summed over the nodes. An empty
 * body, a parse error or a missing or empty item list gives back the default result with
 * hasMetrics unset.
 */
#include <boost/json/parse.hpp>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"
#include "kube/util/quantity.hpp"

namespace lumavane::cluster::summary {

OverviewNodeUsage parseOverviewNodeMetrics(std::string_view body) {
  OverviewNodeUsage usage;
  if (body.empty()) return usage;
  boost::system::error_code ec;
  // A missing metrics service answers with a Status object or plain text:
  // no items, so no metrics.
  bj::value doc = bj::parse(body, ec);
  if (ec) return usage;
  const auto* items = array_at(doc, {"items"});
  if (!items || items->empty()) return usage;
  // Set as soon as there is one item, even if none of its quantities can be read.
  usage.hasMetrics = true;
  for (const auto& item : *items) {
    const std::string name = string_at(item, {"metadata", "name"});
    // CPU and memory are read independently. An unreadable quantity leaves no map entry, which
    // buildNodeSummaries takes as no measurement for that node.
    if (const auto* cpu = field(item, {"usage", "cpu"}); cpu && cpu->is_string()) {
      if (auto q = kube::Quantity::parse(cpu->get_string())) {
        usage.cpuByNode[name] = q->milli_value();
        usage.totalCpu += q->milli_value();
      }
    }
    if (const auto* mem = field(item, {"usage", "memory"}); mem && mem->is_string()) {
      if (auto q = kube::Quantity::parse(mem->get_string())) {
        usage.memoryByNode[name] = q->value();
        usage.totalMemory += q->value();
      }
    }
  }
  return usage;
}

}  // namespace lumavane::cluster::summary
