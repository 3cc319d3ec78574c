/*
 * Adds up one resource over a list of containers, on either the requests or the limits side. Both
 * public functions go through one template and differ only in the resource key and the conversion
 * of the parsed quantity.
 */
#include "cluster/summary/container_requests.hpp"

#include <limits>

#include "kube/util/quantity.hpp"

namespace lumavane::cluster::summary {

namespace {

// Signed addition can overflow only when both operands have the same sign, so the sign of b alone
// tells which end of the range to stop at.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

template <class Convert>
std::int64_t sum(const google::protobuf::RepeatedPtrField<kube::pb::Container>& containers, ResourceSide side,
                 const char* key, Convert convert) {
  std::int64_t total = 0;
  for (const auto& c : containers) {
    const auto& list = side == ResourceSide::limits ? c.resources().limits() : c.resources().requests();
    if (auto q = list.find(key); q != list.end()) {
      // Each quantity is converted before it is added, so rounding happens per container and not
      // once on the total.
      if (auto parsed = kube::Quantity::parse(q->second.string())) total = saturating_add(total, convert(*parsed));
    }
  }
  return total;
}

}  // namespace

std::int64_t sum_cpu_millis(const google::protobuf::RepeatedPtrField<kube::pb::Container>& containers,
                            ResourceSide side) {
  return sum(containers, side, "cpu", [](const kube::Quantity& q) { return q.milli_value(); });
}

std::int64_t sum_memory_units(const google::protobuf::RepeatedPtrField<kube::pb::Container>& containers,
                              ResourceSide side) {
  return sum(containers, side, "memory", [](const kube::Quantity& q) { return q.value(); });
}

}  // namespace lumavane::cluster::summary
