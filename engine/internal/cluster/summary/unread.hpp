#pragma once
// A part of an answer that could not be read: which part, and why. An answer
// names such parts beside what it did read instead of counting them as zero.

#include <string>

#include "json/decode.hpp"

namespace lumavane::cluster::summary {

struct UnreadPart {
  std::string name;     // the answer's member, such as "nodes" or "secrets"
  std::string code;     // the failure's wire code, as an error reply would carry it
  std::string message;  // the failure's text, the API server's own for a refusal

  template <class V>
  static void members(V& v, UnreadPart& p) {
    v("name", p.name);
    v("code", p.code);
    v("message", p.message);
  }
  bool operator==(const UnreadPart&) const = default;
};

}  // namespace lumavane::cluster::summary
