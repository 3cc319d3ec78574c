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

struct SwitchResult {
  std::string ActiveContext;
  shared::ClusterContext Context;
  std::string Status;
};

}  // namespace lumavane::domain::contexts
