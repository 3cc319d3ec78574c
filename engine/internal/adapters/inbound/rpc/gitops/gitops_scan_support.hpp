#pragma once
// What the "gitops.scan" tests against the local cluster share: a folder of
// a test's own and the report's rows in a form to compare.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {

namespace fs = std::filesystem;

inline std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

inline std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// A folder of the test's own, removed at the end.
class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/gitops-it-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) root_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void put(const std::string& rel, const std::string& content) const {
    const auto p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Each row as "status message", keyed by "file name" (the file below the
// folder, a space, the object's name).
inline std::map<std::string, std::string> rows_of(const bj::value& report, const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& r : report.at("resources").as_array()) {
    auto file = text(r.at("sourceFile"));
    if (file.starts_with(root.string() + "/")) file = file.substr(root.string().size() + 1);
    auto& slot = out[file + " " + text(r.at("name"))];
    if (!slot.empty()) slot += " | ";
    slot += text(r.at("status")) + " " + text(r.as_object().contains("message") ? r.at("message") : bj::value(""));
  }
  return out;
}

inline const bj::object* row_named(const bj::value& report, const std::string& name) {
  for (const auto& r : report.at("resources").as_array()) {
    if (text(r.at("name")) == name) return &r.as_object();
  }
  return nullptr;
}

}  // namespace lumavane::workloads_it
