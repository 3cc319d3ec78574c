#pragma once
// The generic resources module's records and checks: any object by its
// coordinates, the manifest to apply, and what the user may do with it.

#include <map>
#include <string>

#include "errors/result.hpp"

namespace lumavane::domain::resources {

struct Ref {
  std::string APIVersion;  // "apps/v1", "v1"
  std::string Kind;
  std::string Resource;  // plural, as "deployments"
  std::string Name;
  std::string Namespace;  // "" for a cluster-scoped object
};

struct GetResult : Ref {
  std::string YAML;
};

struct ApplyRequest {
  std::string YAML;
  std::string Resource;   // may be empty: found from the manifest's kind
  std::string Name;       // when given, the manifest must carry it
  std::string Namespace;  // the namespace the caller expects
  bool DryRun = false;

  // "yaml is required" for a blank manifest.
  Status Validate() const;
};

struct ApplyResult : Ref {
  bool Created = false;  // was, or in a dry run would be, created
  bool DryRun = false;
  std::string YAML;
};

struct Capabilities {
  bool Get = false;
  bool Create = false;
  bool Update = false;
  bool Delete = false;
  // "get", "create", "update" or "delete" to why not; empty when none.
  std::map<std::string, std::string> Reasons;
};

// The first of "apiVersion is required", "kind is required", "resource is
// required" that applies after trimming.
Status ValidateTarget(const Ref& ref);
// ValidateTarget, then "name is required".
Status ValidateRef(const Ref& ref);

}  // namespace lumavane::domain::resources
