#pragma once
// A temporary HOME for tests of the kubeconfig store, and kubeconfig texts
// small enough to read in the test that uses them.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumavane::cluster::testing {

namespace fs = std::filesystem;

// One context of a generated kubeconfig; cluster and user default to names
// derived from the context.
struct Ctx {
  std::string name;
  std::string server;
  std::string cluster = {};
  std::string user = {};
  std::string ns = {};
  std::string token = {};
};

inline std::string kubeconfig_text(const std::vector<Ctx>& contexts, const std::string& current = {}) {
  std::ostringstream y;
  std::set<std::string> clusters, users;
  y << "apiVersion: v1\nkind: Config\nclusters:\n";
  for (const auto& c : contexts) {
    auto name = c.cluster.empty() ? c.name + "-cluster" : c.cluster;
    if (!clusters.insert(name).second) continue;  // a shared entry is written once
    y << "- name: \"" << name << "\"\n  cluster:\n    server: \"" << c.server << "\"\n";
  }
  y << "users:\n";
  for (const auto& c : contexts) {
    auto name = c.user.empty() ? c.name + "-user" : c.user;
    if (!users.insert(name).second) continue;
    y << "- name: \"" << name << "\"\n  user:\n    token: \"" << (c.token.empty() ? "token-" + c.name : c.token)
      << "\"\n";
  }
  y << "contexts:\n";
  for (const auto& c : contexts) {
    y << "- name: \"" << c.name << "\"\n  context:\n    cluster: \""
      << (c.cluster.empty() ? c.name + "-cluster" : c.cluster) << "\"\n    user: \""
      << (c.user.empty() ? c.name + "-user" : c.user) << "\"\n";
    if (!c.ns.empty()) y << "    namespace: \"" << c.ns << "\"\n";
  }
  y << "current-context: \"" << current << "\"\n";
  return y.str();
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// HOME points at a fresh directory for the test's lifetime.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(::testing::TempDir()) /
            ("lumavane_home_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    fs::remove_all(root_);
  }

  const fs::path& home() const { return root_; }
  fs::path store() const { return root_ / ".lumavane" / "clusters"; }

  // Store file names in name order.
  std::vector<std::string> store_names() const {
    std::vector<std::string> names;
    if (!fs::exists(store())) return names;
    for (const auto& e : fs::directory_iterator(store())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void put_store_file(const std::string& name, const std::string& text) const { write_text(store() / name, text); }

 private:
  fs::path root_;
  std::optional<std::string> saved_home_;
};

}  // namespace lumavane::cluster::testing
