// Runs the seed corpus through the fuzz targets' checks in every build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "line_server_check.hpp"
#include "protobuf_check.hpp"
#include "stream_request_check.hpp"
#include "url_input_check.hpp"

namespace lumavane::fuzz {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

struct FolderSeeds {
  std::set<std::string> folders;
  std::vector<std::string> seeds;
};

// The folders under `root` and the seeds of all of them; a folder without
// seeds fails the test.
FolderSeeds seeds_by_folder(const std::filesystem::path& root) {
  FolderSeeds out;
  for (const auto& folder : std::filesystem::directory_iterator(root)) {
    out.folders.insert(folder.path().filename().string());
    int in_folder = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      out.seeds.push_back(read_file(entry.path()));
      ++in_folder;
    }
    EXPECT_GT(in_folder, 0) << "no seeds in " << folder.path();
  }
  return out;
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

// Seeds by kind, one folder each; every seed is read as every kind, as a
// server's answer of one kind can be taken for another.
TEST(FuzzCorpus, EveryProtobufSeedPassesTheChecksOfEveryKind) {
  std::set<std::string> kinds;
  for (const auto& kind : protobuf_kinds()) kinds.emplace(kind.name);
  const auto [folders, seeds] = seeds_by_folder(LUMAVANE_FUZZ_PROTOBUF_CORPUS);
  EXPECT_EQ(folders, kinds) << "a folder of seeds per kind read in protobuf, named after it";
  for (const auto& kind : kinds) {
    for (const auto& seed : seeds) {
      EXPECT_EQ(check_protobuf_decoding(kind, seed).value_or("ok"), "ok") << kind << ": " << seed.size() << " bytes";
    }
  }
  EXPECT_NE(check_protobuf_decoding("secrets", "").value_or("ok"), "ok") << "secrets are never read in protobuf";
}

TEST(FuzzCorpus, EveryStreamRequestSeedPassesTheChecks) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LUMAVANE_FUZZ_STREAM_CORPUS)) {
    ++seeds;
    EXPECT_EQ(check_stream_request(read_file(entry.path())).value_or("ok"), "ok") << entry.path();
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << LUMAVANE_FUZZ_STREAM_CORPUS;
}

// A folder of seeds per URL reader, named after it; every seed goes through
// every reader, as each reads text from outside.
TEST(FuzzCorpus, EveryUrlSeedPassesTheChecksOfEveryReader) {
  std::set<std::string> names;
  for (const auto& e : url_entries()) names.emplace(e.name);
  const auto [folders, seeds] = seeds_by_folder(LUMAVANE_FUZZ_URL_CORPUS);
  EXPECT_EQ(folders, names) << "a folder of seeds per URL reader, named after it";
  for (const auto& e : url_entries()) {
    for (const auto& seed : seeds) EXPECT_EQ(e.check(seed).value_or("ok"), "ok") << e.name << ": " << seed;
  }
}

}  // namespace
}  // namespace lumavane::fuzz
