#include "logging/logger.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace lumavane::logging {
namespace {

TEST(LoggerTest, LinesCarryPrefixAndDateFormat) {
  auto path = (std::filesystem::temp_directory_path() / ("lumavane-logger-test-" + std::to_string(::getpid()) + ".log"))
                  .string();
  redirect_for_testing(path);
  // Every logger exists before the first line: one logger's format must not
  // replace another's.
  engine();
  kube_watcher();
  plain();
  stream_server();
  engine().log("Handshake received from client version: {} (protocol {})", "1.2", "1.0.0");
  kube_watcher().line("Watching directory\n");
  plain().line("[overview] 100% served from cache");

  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  const std::string d = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})";
  std::regex want(
      "\\[lumavane-engine\\] " + d + R"(\.\d{6} Handshake received from client version: 1\.2 \(protocol 1\.0\.0\)\n)" +
      "\\[lumavane-watcher\\] " + d + " Watching directory\n" + d + R"( \[overview\] 100% served from cache\n)");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace lumavane::logging
