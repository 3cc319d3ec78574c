#include "cluster/config/rows_text.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/value.hpp>

namespace lumavane::cluster::config {
namespace {

// The whole text of rows added as (namespace, name) pairs; each row's value
// is its own "namespace/name".
std::string text_of(const std::vector<std::pair<std::string, std::string>>& rows, std::size_t filler = 0) {
  RowsText text;
  for (const auto& [ns, name] : rows) {
    text.add(ns, name, boost::json::value(ns + "/" + name + std::string(filler, '.')));
  }
  EXPECT_EQ(text.size(), rows.size());
  std::string out;
  for (const auto& piece : std::move(text).take_text()) out += piece;
  return out;
}

TEST(RowsText, RowsComeOutByNamespaceThenNameByteByByte) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string text;
  } cases[] = {
      {"none", {}, R"({"items":[],"totalCount":0})"},
      {"in order already", {{"a", "x"}, {"b", "y"}}, R"({"items":["a/x","b/y"],"totalCount":2})"},
      // The API server's key order puts "a-b" before "a"; the rows do not.
      {"namespace before name",
       {{"a-b", "x"}, {"a", "z"}, {"a", "y"}},
       R"({"items":["a/y","a/z","a-b/x"],"totalCount":3})"},
      {"bytes, not letters", {{"n", "b"}, {"n", "_"}, {"n", "B"}}, R"({"items":["n/B","n/_","n/b"],"totalCount":3})"},
      {"the empty namespace first", {{"z", "a"}, {"", "b"}}, R"({"items":["/b","z/a"],"totalCount":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.rows), c.text) << c.name;
}

// Rows across many pieces, in order and out of it.
TEST(RowsText, RowsAcrossPiecesStayWhole) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::string sorted = R"({"items":[)";
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%05d", i);
    rows.emplace_back("ns", name);
    if (i > 0) sorted += ',';
    sorted += "\"ns/" + std::string(name) + std::string(1000, '.') + "\"";
  }
  sorted += R"(],"totalCount":3000})";
  EXPECT_EQ(text_of(rows, 1000), sorted);
  std::reverse(rows.begin(), rows.end());
  EXPECT_EQ(text_of(rows, 1000), sorted);
}

}  // namespace
}  // namespace lumavane::cluster::config
