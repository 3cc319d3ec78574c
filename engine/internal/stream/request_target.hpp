#pragma once
// The request target as HTTP lets a server receive it: origin form
// ("/path?query") or absolute form ("http://authority/path?query"), printable
// ASCII only and never a fragment. Read without a URL library, so that every
// byte string has an answer.

#include <optional>
#include <string_view>

namespace lumavane::stream {

struct RequestTarget {
  // Empty in origin form; the authority of an absolute-form target.
  std::string_view authority;
  // Begins with "/"; "/" for an absolute-form target without a path.
  std::string_view path;
  // What follows the first "?", still escaped; empty without one.
  std::string_view query;
  bool absolute = false;
};

// None for anything else: the asterisk or authority form, a fragment, a
// space, a control or non-ASCII byte, a scheme other than http, user
// information or an empty authority. The parts point into `target`.
std::optional<RequestTarget> parse_request_target(std::string_view target);

}  // namespace lumavane::stream
