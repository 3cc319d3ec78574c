#pragma once
// Shared by the summary tests: fixtures from testdata, JSON from text, and
// the engine's local zone pinned to UTC so time texts end in "Z".

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace lumavane::cluster::summary::testing {

inline boost::json::value json_of(const std::string& text) { return boost::json::parse(text); }

inline boost::json::value fixture(const std::string& name) {
  std::ifstream in(std::string(LUMAVANE_SUMMARY_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return boost::json::parse(s.str());
}

inline void use_utc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

}  // namespace lumavane::cluster::summary::testing
