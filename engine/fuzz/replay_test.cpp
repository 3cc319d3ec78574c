// Runs the seed corpus through the fuzz targets' checks in every build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line_server_check.hpp"
#include "protobuf_check.hpp"

namespace lumavane::fuzz {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(FuzzCorpus, EverySeedPassesTheChecks) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LUMAVANE_FUZZ_CORPUS)) {
    auto input = read_file(entry.path());
    ++seeds;
    EXPECT_EQ(check_line_server(input).value_or("ok"), "ok") << entry.path();
    std::string_view rest = input;
    while (!rest.empty()) {
      auto lf = rest.find('\n');
      EXPECT_EQ(check_request_decoding(rest.substr(0, lf)).value_or("ok"), "ok") << entry.path();
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << LUMAVANE_FUZZ_CORPUS;
}

TEST(FuzzCorpus, EveryProtobufSeedPassesTheChecks) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LUMAVANE_FUZZ_PROTOBUF_CORPUS)) {
    ++seeds;
    EXPECT_EQ(check_protobuf_decoding(read_file(entry.path())).value_or("ok"), "ok") << entry.path();
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << LUMAVANE_FUZZ_PROTOBUF_CORPUS;
}

}  // namespace
}  // namespace lumavane::fuzz
