/*
 * Calls the wirings in vector order and pairs the first error with its module's name; nullopt
 * means none failed.
 */
#include "bootstrap/module_wiring.hpp"

namespace lumavane::bootstrap {

std::optional<ModuleFailure> RegisterModules(const std::vector<ModuleWiring>& wirings) {
  for (const auto& w : wirings) {
    if (auto s = w.wire(); !s) return ModuleFailure{w.module, s.error()};
  }
  return std::nullopt;
}

}  // namespace lumavane::bootstrap
