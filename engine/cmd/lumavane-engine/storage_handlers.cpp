#include "config_access_handlers.hpp"

namespace lumavane::engine {

NamedHandlers storage_methods(cluster::Manager& manager) { return {}; }

}  // namespace lumavane::engine
