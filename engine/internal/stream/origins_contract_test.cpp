// The desktop program declares the origins its webview loads the interface
// from; the stream server must trust every one of them.

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/allowed_origins.hpp"

namespace lumavane::stream {
namespace {

// Every string literal that is a bare origin: scheme "://" host [":" port],
// with no path (the start URLs end in "/" and are left out).
std::vector<std::string> declared_origins(const std::string& source) {
  static const std::regex origin_literal(R"re("([a-z][a-z0-9+.-]*://[^"/\s]+)")re");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), origin_literal); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

TEST(OriginsContract, ExtractsBareOriginsOnly) {
  auto found = declared_origins(R"(x = "lumavane://localhost"; y = "lumavane://localhost/"; z = "lumavane";
                                   w{"http://127.0.0.1:3005", "https://a.example/path"};)");
  EXPECT_EQ(found, (std::vector<std::string>{"lumavane://localhost", "http://127.0.0.1:3005"}));
}

TEST(OriginsContract, EveryOriginOfTheDesktopProgramIsAllowed) {
  std::ifstream file(LUMAVANE_SHELL_ORIGINS_HEADER);
  ASSERT_TRUE(file) << "cannot read " << LUMAVANE_SHELL_ORIGINS_HEADER;
  std::stringstream text;
  text << file.rdbuf();
  auto declared = declared_origins(text.str());
  // The window's own origin and the development server's must be among them,
  // or the extraction no longer understands the header.
  ASSERT_NE(std::find(declared.begin(), declared.end(), "lumavane://localhost"), declared.end());
  ASSERT_NE(std::find(declared.begin(), declared.end(), "http://127.0.0.1:3005"), declared.end());
  for (const auto& origin : declared) {
    EXPECT_TRUE(originAllowed(origin)) << origin << " is declared by the desktop program but not allowed here";
  }
}

}  // namespace
}  // namespace lumavane::stream
