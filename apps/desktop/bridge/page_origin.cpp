/*
 * Puts the bridge's port into the environment variable that an engine started later inherits.
 */
#include "page_origin.hpp"

#include "lib/origins.hpp"

#include <cstdlib>
#include <string>

namespace lumavane::bridge {

void admit_pages_of_port(unsigned short port) {
  ::setenv(shell::development_port_variable, std::to_string(port).c_str(), 1);
}

}  // namespace lumavane::bridge
