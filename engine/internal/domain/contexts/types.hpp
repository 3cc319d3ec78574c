#pragma once
// The contexts module's records.

#include <string>
#include <vector>

#include "domain/shared/cluster_context.hpp"

namespace lumavane::domain::contexts {

struct ListResult {
  std::string CurrentContext;
  std::vector<shared::ClusterContext> Contexts;  // by name, ascending
  std::string ConfigPath;
};

// The namespaces of a context. When the server's list could not be read,
// `Names` holds the context's own namespace alone (users who may not list
// namespaces still work in theirs) and `FallbackReason` says why.
struct NamespaceList {
  std::vector<std::string> Names;
  std::string FallbackReason;
};

struct SwitchResult {
  std::string ActiveContext;
  shared::ClusterContext Context;
  std::string Status;
};

}  // namespace lumavane::domain::contexts
