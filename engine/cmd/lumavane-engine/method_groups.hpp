#pragma once
// Method groups registered in a fixed order: each group gives its handlers
// by name, and the order decides where each goes.

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cluster/manager.hpp"
#include "errors/result.hpp"
#include "ipc/handler.hpp"
#include "ipc/server.hpp"

namespace lumavane::engine {

using NamedHandlers = std::vector<std::pair<std::string_view, ipc::HandlerFunc>>;
using HandlerGroup = NamedHandlers (*)(cluster::Manager&);

// Every handler of the groups, in `order`. Fails (names the method) when a
// group gives a name outside the order or gives one twice, or when a method
// of the order has no handler.
Result<NamedHandlers> handlers_in_order(std::span<const std::string_view> order,
                                        std::initializer_list<HandlerGroup> groups, cluster::Manager& manager);

// Registers what handlers_in_order() gives, or returns its failure.
Status register_in_order(ipc::Server& server, Result<NamedHandlers> handlers);

}  // namespace lumavane::engine
