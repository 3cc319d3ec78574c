#include "supervisor/engine_locator.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumavane::supervisor {
namespace {

namespace fs = std::filesystem;

// A scratch folder that is also the working directory while the test runs.
class EngineLocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("locator-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "work");
    previous_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  fs::path make_file(const fs::path& relative, bool executable) {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  fs::path root_;
  fs::path previous_;
};

TEST_F(EngineLocatorTest, ListsCandidatesInSearchOrder) {
  EngineSearch search{" /opt/engine", root_ / "bin", true};
  EXPECT_EQ(engine_candidates(search),
            (std::vector<std::string>{" /opt/engine", "engine/bin/lumavane-engine", "../engine/bin/lumavane-engine",
                                      "../../engine/bin/lumavane-engine", (root_ / "bin/lumavane-engine").string()}));
}

TEST_F(EngineLocatorTest, ReleaseSearchSkipsTheWorkingDirectory) {
  make_file("work/engine/bin/lumavane-engine", true);
  EngineSearch search{std::nullopt, root_ / "bin", false};
  EXPECT_EQ(engine_candidates(search), (std::vector<std::string>{(root_ / "bin/lumavane-engine").string()}));
  EXPECT_FALSE(find_engine_binary(search));
}

TEST_F(EngineLocatorTest, BlankOverrideAddsNothing) {
  for (const char* blank : {"", "   ", "\t\n"}) {
    EXPECT_EQ(engine_candidates(EngineSearch{blank, std::nullopt, true}).size(), 3u) << '"' << blank << '"';
  }
}

TEST_F(EngineLocatorTest, OverrideWinsOverEngineBin) {
  const auto override_path = make_file("custom/engine", true);
  make_file("work/engine/bin/lumavane-engine", true);
  auto found = find_engine_binary(EngineSearch{override_path.string(), std::nullopt, true});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, override_path.string());
}

TEST_F(EngineLocatorTest, OverrideWithLeadingBlankIsTriedAsItStands) {
  make_file("work/engine/bin/lumavane-engine", true);
  const auto override_path = make_file("custom/engine", true);
  auto found = find_engine_binary(EngineSearch{" " + override_path.string(), std::nullopt, true});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "engine/bin/lumavane-engine");
}

TEST_F(EngineLocatorTest, OnlyRegularExecutableFilesCount) {
  fs::create_directories(root_ / "work/engine/bin/lumavane-engine");  // a directory
  make_file("engine/bin/lumavane-engine", false);                     // not executable, one level up
  const auto beside = make_file("bin/lumavane-engine", true);
  auto found = find_engine_binary(EngineSearch{std::nullopt, root_ / "bin", true});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, beside.string());
}

TEST_F(EngineLocatorTest, NotFoundTextListsEveryCandidateQuoted) {
  auto found = find_engine_binary(EngineSearch{"/no/such \"engine\"", fs::path("/no/dir"), true});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().text,
            "lumavane-engine not found. Searched: [\"/no/such \\\"engine\\\"\", \"engine/bin/lumavane-engine\", "
            "\"../engine/bin/lumavane-engine\", \"../../engine/bin/lumavane-engine\", "
            "\"/no/dir/lumavane-engine\"]. Set LUMAVANE_ENGINE_BIN to override.");
}

}  // namespace
}  // namespace lumavane::supervisor
