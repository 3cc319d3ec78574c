#pragma once
// Reads a file of the tests' recorded server data.

#include <fstream>
#include <sstream>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace lumavane::kube::apply::test_data {

inline boost::json::value read_json(const std::string& name) {
  std::ifstream in(std::string(LUMAVANE_KUBE_APPLY_TESTDATA) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return boost::json::parse(text.str());
}

}  // namespace lumavane::kube::apply::test_data
