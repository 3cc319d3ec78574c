#pragma once
// Shared by the workload tests: fixtures captured from a real API server,
// JSON from text, and the local zone pinned to UTC so time texts end in "Z".

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads::testing {

inline boost::json::value json_of(const std::string& text) { return boost::json::parse(text); }

inline boost::json::value fixture(const std::string& name) {
  std::ifstream in(std::string(LUMAVANE_WORKLOADS_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return boost::json::parse(s.str());
}

inline void use_utc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

inline kube::TimePoint at(const char* text) { return *kube::parse_rfc3339(text); }

}  // namespace lumavane::cluster::workloads::testing
