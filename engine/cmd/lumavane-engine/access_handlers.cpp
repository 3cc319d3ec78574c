#include "config_access_handlers.hpp"

namespace lumavane::engine {

NamedHandlers access_methods(cluster::Manager& manager) { return {}; }

}  // namespace lumavane::engine
