#include "kube/auth/token_file_source.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

namespace fs = std::filesystem;

class TokenFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("token_file_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the file the way token rotation does: a new file renamed over it.
  void put(const std::string& text) {
    auto tmp = dir_ / "token.new";
    std::ofstream(tmp) << text;
    fs::rename(tmp, path());
  }
  std::string path() const { return (dir_ / "token").string(); }
  fs::path dir_;
};

TEST_F(TokenFile, ReadsTheTokenAgainAfterItChanges) {
  put("  first-token\n");
  TokenFileSource source(path());
  auto a = source.current();
  ASSERT_TRUE(a.ok()) << a.error().text();
  EXPECT_EQ(a->bearer_token, "first-token");
  EXPECT_FALSE(source.invalidate(*a));  // unchanged: a retry would send the same token

  put("second-token");
  EXPECT_TRUE(source.invalidate(*a));
  auto b = source.current();
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->bearer_token, "second-token");

  // Rewritten in place with the same length: the modification time tells.
  {
    std::ofstream out(path(), std::ios::trunc);
    out << "third--token";
  }
  fs::last_write_time(path(), fs::last_write_time(path()) + std::chrono::seconds(5));
  EXPECT_EQ(source.current()->bearer_token, "third--token");
}

TEST_F(TokenFile, MissingOrEmptyFilesFailWithoutShowingContent) {
  TokenFileSource missing(path());
  auto m = missing.current();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().text(), "reading token file " + path() + ": No such file or directory");

  put(" \n");
  TokenFileSource empty(path());
  auto e = empty.current();
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().text(), "token file " + path() + " is empty");
}

}  // namespace
}  // namespace lumavane::kube
