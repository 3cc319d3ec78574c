#include "framework/reply_store.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

namespace lumavane::framework {

namespace {

using Clock = std::chrono::steady_clock;

// The page reads an answer as soon as it is told of it; one left this long
// belongs to a page that has gone (reloaded while the answer was on its way).
constexpr auto unread_limit = std::chrono::seconds(60);

constexpr std::string_view path_prefix = "/.lumavane-reply/";

struct Kept {
  std::string text;
  Clock::time_point at;
};

std::map<std::string, Kept, std::less<>>& kept() {
  static std::map<std::string, Kept, std::less<>> replies;
  return replies;
}

// 128 random bits: a page script cannot guess another answer's path.
std::string new_token() {
  static std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(source()));
    token += hex.data();
  }
  return token;
}

}  // namespace

std::string keep_reply(std::string text) {
  auto& replies = kept();
  const auto now = Clock::now();
  std::erase_if(replies, [&](const auto& entry) { return now - entry.second.at > unread_limit; });
  std::string path = std::string(path_prefix) + new_token();
  replies.insert_or_assign(path, Kept{std::move(text), now});
  return path;
}

std::optional<std::string> take_reply(std::string_view path) {
  auto& replies = kept();
  auto it = replies.find(path);
  if (it == replies.end()) return std::nullopt;
  std::string text = std::move(it->second.text);
  replies.erase(it);
  return text;
}

}  // namespace lumavane::framework
