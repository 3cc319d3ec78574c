// The engine tests' Hubble relay stand-in as a program, for the interface's
// browser tests: prints its port on one line, then serves flows until its
// standard input ends.

#include <iostream>
#include <string>

#include "observer_server.hpp"

int main() {
  lumavane::hubble_testing::ObserverServer relay(lumavane::hubble_testing::RelayMode::flows);
  std::cout << relay.port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
