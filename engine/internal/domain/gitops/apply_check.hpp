#pragma once
// What the comparison can settle without the server, and what it leaves to
// a server-side dry run of applying the manifest, decided the way kubectl
// diff decides: an object some field manager applied server-side is tried
// with server-side apply as that manager, any other with the patch a
// client-side kubectl apply sends.

#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "domain/gitops/types.hpp"

namespace lumavane::domain::gitops {

// The manifest as kubectl sends it for the object read: in the namespace it
// was read in (metadata.namespace set for a namespaced kind, removed for a
// cluster-scoped one), without a last-applied-configuration annotation of
// its own.
boost::json::object AppliedObject(const boost::json::object& desired, const LiveResource& live);

// The configuration a client-side kubectl apply recorded last, from the
// live object's last-applied-configuration annotation, without the
// namespace of a cluster-scoped object (the server ignores it); none when
// the object has no such annotation, or one that is not a JSON object.
std::optional<boost::json::object> LastApplied(const boost::json::object& liveObject, bool clusterScoped);

struct ApplyCheck {
  std::string FieldManager;  // the server-side applier; "" for a client-side apply
  // The first field that differs, or that applying would remove; "" when
  // the comparison found none.
  std::string Field;
  // Whether the server is asked: when the comparison found a field, or
  // when applying could remove one (a field the server-side applier owns
  // that the manifest no longer writes; a client-side applied object whose
  // last applied configuration is not the manifest).
  bool AskServer = false;
  // Client-side: the configuration applied last, from the live object's
  // last-applied-configuration annotation, in the namespace the manifest is
  // sent with; none when the object has none (or an unreadable one).
  std::optional<boost::json::object> Original;
};

ApplyCheck CheckApply(const boost::json::object& applied, const LiveResource& live);

}  // namespace lumavane::domain::gitops
