#include "engine_locator.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace lumavane::supervisor {

namespace fs = std::filesystem;

namespace {

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool is_executable_file(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;  // follows symbolic links
  return ::access(path.c_str(), X_OK) == 0;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

EngineSearch default_engine_search() {
  EngineSearch search;
  if (const char* value = std::getenv(engine_override_variable)) search.override_path = value;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.has_parent_path()) search.executable_dir = self.parent_path();
#ifdef LUMAVANE_DEV_BUILD
  search.search_working_directory = true;
#endif
  return search;
}

std::vector<std::string> engine_candidates(const EngineSearch& search) {
  std::vector<std::string> candidates;
  if (search.override_path && !is_blank(*search.override_path)) candidates.push_back(*search.override_path);
  if (search.search_working_directory) {
    for (const char* dir : {"engine/bin/", "../engine/bin/", "../../engine/bin/"})
      candidates.push_back(std::string(dir) + engine_executable_name);
  }
  if (search.executable_dir) candidates.push_back((*search.executable_dir / engine_executable_name).string());
  return candidates;
}

Result<std::string> find_engine_binary(const EngineSearch& search) {
  const auto candidates = engine_candidates(search);
  for (const auto& candidate : candidates)
    if (is_executable_file(candidate)) return Result<std::string>(boost::system::in_place_value, candidate);
  return fail(std::string(engine_executable_name) + " not found. Searched: " + quoted_list(candidates) + ". Set " +
              engine_override_variable + " to override.");
}

}  // namespace lumavane::supervisor
