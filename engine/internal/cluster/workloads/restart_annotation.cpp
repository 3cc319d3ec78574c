#include "cluster/workloads/restart_annotation.hpp"

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace lumavane::cluster::workloads {

namespace bj = boost::json;

std::string restartedAtValue(kube::TimePoint now) {
  // fmt writes a time point in the local zone; the stamp is UTC.
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(now)));
}

std::string restartPatch(kube::TimePoint now) {
  bj::object annotations;
  annotations[kRestartedAtAnnotation] = restartedAtValue(now);
  bj::object metadata;
  metadata["annotations"] = std::move(annotations);
  bj::object template_;
  template_["metadata"] = std::move(metadata);
  bj::object spec;
  spec["template"] = std::move(template_);
  bj::object patch;
  patch["spec"] = std::move(spec);
  return bj::serialize(patch);
}

}  // namespace lumavane::cluster::workloads
