#pragma once
// Start-up of the operations modules: each module's wiring builds its outbound
// adapter over the cluster manager, builds and validates its service, and
// registers its methods. They run once, in a fixed order, before the first
// request is read; the first failure ends the start-up.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/result.hpp"

namespace lumavane::bootstrap {

struct ModuleWiring {
  // The module as the start-up's fatal line names it ("contexts", "fleet", ...).
  std::string module;
  std::function<Status()> wire;
};

struct ModuleFailure {
  std::string module;
  Error error;
};

// Runs the wirings in order; the first failure stops the run, and the modules
// after it are not registered.
std::optional<ModuleFailure> RegisterModules(const std::vector<ModuleWiring>& wirings);

}  // namespace lumavane::bootstrap
