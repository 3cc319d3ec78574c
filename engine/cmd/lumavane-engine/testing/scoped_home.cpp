/*
 * Points HOME at a new temporary directory while the object lives, then restores or unsets it and
 * deletes the tree.
 */
#include "testing/scoped_home.hpp"

#include <cstdlib>

namespace lumavane::engine::testing {

namespace fs = std::filesystem;

ScopedHome::ScopedHome() {
  std::string pattern = (fs::temp_directory_path() / "lumavane-home-XXXXXX").string();
  // mkdtemp writes the chosen name into pattern; on failure dir_ stays empty.
  if (::mkdtemp(pattern.data())) dir_ = pattern;
  if (const char* old = std::getenv("HOME")) saved_ = old;
  ::setenv("HOME", dir_.c_str(), 1);
}

ScopedHome::~ScopedHome() {
  if (saved_) {
    ::setenv("HOME", saved_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

}  // namespace lumavane::engine::testing
