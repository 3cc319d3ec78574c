#pragma once
// What the GitOps scan needs from outside: the manifests of a folder, and the
// live state of their objects in a cluster.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/gitops/types.hpp"
#include "errors/result.hpp"

namespace lumavane::application::gitops {

namespace domain = lumavane::domain::gitops;

struct LoadedManifests {
  std::vector<domain::Manifest> manifests;  // walk order, then document and item order
  std::vector<domain::ManifestIssue> issues;
};

class ManifestSource {
 public:
  virtual ~ManifestSource() = default;
  // Fails only for an unusable root or a call that ended; anything below the
  // root that cannot be read is an issue.
  virtual Result<LoadedManifests> Load(CallContext ctx, const std::string& root) = 0;
};

// The outcome of reading one object: a live resource, an error, or both (the
// resolved plural and namespace next to the failure).
struct LiveRead {
  std::optional<domain::LiveResource> live;
  std::optional<Error> error;
};

// One manifest to try against the server: applying `applied` (the manifest
// as kubectl sends it) to the object `live` was read as, without storing
// anything.
struct DryRunRequest {
  domain::Ref ref;  // with the resolved plural and the namespace read
  boost::json::object applied;
  domain::LiveResource live;
  // The field manager that applied the object server-side; "" to apply it
  // client-side, as `kubectl apply` does without --server-side.
  std::string fieldManager;
};

struct DryRunOutcome {
  // False when applying would send nothing: the client-side patch is empty.
  bool sent = false;
  std::optional<boost::json::object> result;  // the object as the dry run left it
  // The live object read again, when it changed between the read and the
  // dry run; the result is then that of applying to this one.
  std::optional<boost::json::object> live;
  std::optional<Error> error;  // the dry run could not be made or was refused
  // The first field the client-side patch would set ("" when unknown).
  std::string field;
};

class LiveReader {
 public:
  virtual ~LiveReader() = default;
  virtual boost::asio::awaitable<Result<std::string>> async_CurrentContext(CallContext ctx) = 0;
  // Fails, as not found, when the kubeconfig holds no context of this name.
  virtual Status CheckContext(const std::string& contextName) = 0;
  // One outcome per reference, in the references' order. The reads of one
  // call may run at the same time; once `ctx` ends, every read not yet done
  // fails with its error.
  virtual boost::asio::awaitable<std::vector<LiveRead>> async_Read(CallContext ctx, std::string contextName,
                                                                   std::vector<domain::Ref> refs) = 0;
  // One outcome per request, in the requests' order: a server-side dry run
  // of applying each manifest the way it was applied before. Every request
  // has a deadline of its own within `ctx`.
  virtual boost::asio::awaitable<std::vector<DryRunOutcome>> async_DryRun(CallContext ctx, std::string contextName,
                                                                          std::vector<DryRunRequest> requests) = 0;
};

}  // namespace lumavane::application::gitops
