/*
 * Gathers the handlers of several groups, sorts them into one fixed order and registers them.
 * handlers_in_order fails on a name outside the order, a name supplied twice or an ordered name
 * without a handler. register_in_order passes such an error on before its first Register call, so
 * a failed list registers nothing.
 */
#include "method_groups.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace lumavane::engine {

Result<NamedHandlers> handlers_in_order(std::span<const std::string_view> order,
                                        std::initializer_list<HandlerGroup> groups, cluster::Manager& manager) {
  // The keys only view the names, whose characters must outlive each group's temporary list, as
  // string literals do.
  std::map<std::string_view, ipc::HandlerFunc> by_name;
  for (auto group : groups) {
    for (auto& [name, handler] : group(manager)) {
      if (std::find(order.begin(), order.end(), name) == order.end()) {
        return Error("method " + std::string(name) + " is not in the registration order");
      }
      if (!by_name.emplace(name, std::move(handler)).second) {
        return Error("method " + std::string(name) + " has two handlers");
      }
    }
  }
  NamedHandlers ordered;
  ordered.reserve(order.size());
  for (auto name : order) {
    auto it = by_name.find(name);
    if (it == by_name.end()) return Error("method " + std::string(name) + " has no handler");
    ordered.emplace_back(name, std::move(it->second));
  }
  return ordered;
}

Status register_in_order(ipc::Server& server, Result<NamedHandlers> handlers) {
  if (!handlers) return std::move(handlers).error();
  for (auto& [name, handler] : *handlers) server.Register(std::string(name), std::move(handler));
  return {};
}

}  // namespace lumavane::engine
