#include "cluster/config/config_storage.hpp"

#include <array>

namespace lumavane::cluster::config {

namespace {

// The key pattern ^[-._a-zA-Z0-9]+$ as a table of its character class, built
// once and only read. std::regex would recurse once per character and
// overflow the stack on a key of a megabyte, which an edit may send.
constexpr std::array<bool, 256> make_key_chars() {
  std::array<bool, 256> chars{};
  for (unsigned char c : std::string_view("-._")) chars[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) chars[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) chars[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) chars[static_cast<std::size_t>(c)] = true;
  return chars;
}

constexpr auto kConfigStorageKeyChars = make_key_chars();

bool matches_key_pattern(std::string_view key) {
  if (key.empty()) return false;
  for (unsigned char c : key) {
    if (!kConfigStorageKeyChars[c]) return false;
  }
  return true;
}

}  // namespace

Status validateConfigStorageKey(std::string_view key) {
  if (key.empty()) return Error("keys cannot be empty");
  if (!matches_key_pattern(key)) {
    return Error("key " + quoted(key) + " must contain only letters, numbers, dots, dashes, and underscores");
  }
  return {};
}

}  // namespace lumavane::cluster::config
