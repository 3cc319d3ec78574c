#pragma once
// HOME pointed at a fresh directory of the test's own (the engine keeps its
// kubeconfig store there) and set back, the directory removed, after.

#include <filesystem>
#include <optional>
#include <string>

namespace lumavane::engine::testing {

class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  // Empty when no directory could be made.
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path store() const { return dir_ / ".lumavane" / "clusters"; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> saved_;
};

}  // namespace lumavane::engine::testing
