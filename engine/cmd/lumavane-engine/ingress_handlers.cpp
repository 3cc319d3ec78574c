/*
 * Builds the named handlers of the Ingress methods, each tying a cluster call to its params and
 * result types, its decoding mode, a duration and the code and text for a failure. Nothing is
 * registered here; the caller gets the list.
 */
#include "ingress_handlers.hpp"

#include <chrono>
#include <string>

#include "builtin_method.hpp"
#include "cluster/ingresses/ingresses.hpp"

namespace lumavane::engine {

namespace ing = cluster::ingresses;
using namespace std::chrono_literals;

NamedHandlers ingress_methods(cluster::Manager& manager) {
  // Validation failures of an apply are answered as cluster failures too.
  const std::string failed(ipc::codes::connection_failed);
  NamedHandlers h;
  // The list alone decodes its params leniently; the other three methods are strict.
  h.emplace_back("ingresses.list",
                 builtin_method<ing::ListIngressesParams, ing::ListIngressesResult>(
                     manager, {Decode::lenient, 16s, failed, "Failed to list ingresses"}, ing::async_ListIngresses));
  h.emplace_back("ingresses.apply",
                 builtin_method<ing::ApplyIngressParams, ing::IngressSummary>(
                     manager, {Decode::strict, 10s, failed, "Failed to apply ingress"}, ing::async_ApplyIngressYaml));
  h.emplace_back("ingresses.delete",
                 builtin_method<ing::DeleteIngressParams, ing::DeleteIngressResult>(
                     manager, {Decode::strict, 10s, failed, "Failed to delete ingress"}, ing::async_DeleteIngress));
  // A failure here carries internal_error, where the other three methods answer connection_failed.
  h.emplace_back("ingresses.yaml",
                 builtin_method<ing::IngressYamlParams, ing::PodYamlResult>(
                     manager, {Decode::strict, 5s, ipc::codes::internal_error, "Failed to get ingress YAML"},
                     ing::async_GetIngressYaml));
  return h;
}

}  // namespace lumavane::engine
