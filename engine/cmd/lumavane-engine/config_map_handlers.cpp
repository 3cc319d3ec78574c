#include "config_access_handlers.hpp"

namespace lumavane::engine {

NamedHandlers config_map_methods(cluster::Manager& manager) { return {}; }

}  // namespace lumavane::engine
