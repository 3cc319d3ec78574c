#pragma once
// The resources module's repository over the cluster manager's generic
// resource operations: reads and normalises manifests, reconciles their
// namespace with the resource's scope, shapes the YAML that goes back, and
// turns API errors into the module's error kinds.

#include <memory>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "application/resources/ports.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::kubernetes {

class ResourcesAdapter : public application::resources::Repository {
 public:
  explicit ResourcesAdapter(cluster::Manager& manager) : manager_(&manager) {}

  boost::asio::awaitable<Result<domain::resources::GetResult>> async_Get(CallContext ctx, std::string contextName,
                                                                         domain::resources::Ref ref) override;
  boost::asio::awaitable<Result<domain::resources::ApplyResult>> async_Apply(
      CallContext ctx, std::string contextName, domain::resources::ApplyRequest request) override;
  // Resolves the resource and its scope first: a namespaced one without a
  // namespace, or a cluster-scoped one with a namespace, is refused rather
  // than sent to a path where it cannot be.
  boost::asio::awaitable<Status> async_Delete(CallContext ctx, std::string contextName,
                                              domain::resources::Ref ref) override;
  boost::asio::awaitable<Result<domain::resources::Capabilities>> async_Capabilities(
      CallContext ctx, std::string contextName, domain::resources::Ref ref) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
};

std::shared_ptr<ResourcesAdapter> NewResourcesAdapter(cluster::Manager& manager);

// The adapter's rules, plain functions over texts and JSON.
namespace resources_rules {

// The manifest as a JSON object: "invalid YAML: %v" when it is not YAML or
// not a mapping, "manifest must be a non-empty YAML mapping" when empty.
Result<boost::json::object> parseManifest(std::string_view yaml);

struct Identity {
  std::string apiVersion, kind, name;  // trimmed
};
// apiVersion, kind and metadata.name; the first missing one fails.
Result<Identity> manifestIdentity(const boost::json::object& manifest);

// "invalid apiVersion %q: %v" unless the trimmed value is a group version.
Status checkAPIVersion(const std::string& apiVersion);

// The namespace the object gets ("" for none) from the manifest's `manifestNs`
// and the request's `requestNs`, or the refusal.
Result<std::string> normalizeNamespace(const std::string& kind, bool namespaced, const std::string& manifestNs,
                                       const std::string& requestNs);

// A copy without metadata.managedFields (and without status when asked),
// as YAML with sorted keys.
Result<std::string> marshalResource(const boost::json::value* object, bool dropStatus);

// The error as the module's kind, with the text "Failed to <action> <kind
// or resource> <name quoted>: <cause>". A module error is returned as it is.
Error mapResourceError(std::string_view action, const Error& err, const domain::resources::Ref& ref);

}  // namespace resources_rules

}  // namespace lumavane::kubernetes
