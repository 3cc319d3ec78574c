#pragma once
// The exported interface, read from its folder at start and held in the same
// table form as the files built into the desktop program, so that a request
// finds its file by the same lookup and an HTML answer carries the same policy.

#include "framework/embedded_assets.hpp"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace lumavane::bridge {

class StaticFolder {
 public:
  // Fails with a text when the folder cannot be read.
  static StaticFolder load(const std::filesystem::path& root, std::string& error);

  std::span<const framework::EmbeddedFile> files() const { return files_; }
  std::size_t size() const { return files_.size(); }

 private:
  struct Stored {
    std::string path;
    std::string mime;
    std::string body;  // Brotli
    std::vector<std::string> hashes;
    std::vector<std::string_view> hash_views;
  };
  std::deque<Stored> stored_;  // stable addresses for the views in files_
  std::vector<framework::EmbeddedFile> files_;
};

}  // namespace lumavane::bridge
