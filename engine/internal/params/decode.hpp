#pragma once
// The one way a method reads its params: decoded strictly or leniently,
// then the record's checks. The error's text is the whole refusal, for a
// -32602 reply: "Invalid params: <decoder text>" or the check's problem.

#include <string_view>

#include "errors/result.hpp"
#include "json/decode.hpp"
#include "params/checks.hpp"

namespace lumavane::params {

enum class Decode { lenient, strict };

template <class P>
Result<P> decode(std::string_view text, Decode mode) {
  P p{};
  if (mode == Decode::lenient) {
    p = json::decode_lenient<P>(text);
  } else {
    auto decoded = json::decode_strict<P>(text);
    if (!decoded) return Error("Invalid params: " + decoded.error().text());
    p = std::move(*decoded);
  }
  if (auto problem = check(p)) return Error(std::move(*problem));
  return p;
}

}  // namespace lumavane::params
