#include "config_access_handlers.hpp"

namespace lumavane::engine {

NamedHandlers crd_methods(cluster::Manager& manager) { return {}; }

}  // namespace lumavane::engine
