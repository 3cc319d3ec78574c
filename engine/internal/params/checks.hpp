#pragma once
// The checks of a method's params that come before any cluster call. A
// params record lists them once, next to its members:
//
//   template <class C> static void checks(C& c, const Params& p) {
//     c.object_namespace("namespace", p.ns);
//     c.name("podName", p.podName);
//   }
//
// The first problem found is the refusal's text: the member it names and
// what is wrong with it, with at most an excerpt of the value.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "params/names.hpp"

namespace lumavane::params {

// What a member that is mere text may hold at most: a context name, a
// container, an image, a search text.
inline constexpr std::size_t kTextLimit = 4096;

class Checks {
 public:
  // The rules by name, so a record can say which without this header.
  static constexpr NameRule dns1123_subdomain = NameRule::dns1123_subdomain;
  static constexpr NameRule dns1123_label = NameRule::dns1123_label;
  static constexpr NameRule dns1035_label = NameRule::dns1035_label;
  static constexpr NameRule path_segment = NameRule::path_segment;

  // The namespace of a list: "" and "all" are every namespace.
  void list_namespace(std::string_view member, const std::string& value);
  // The namespace of one object: required, a DNS-1123 label.
  void object_namespace(std::string_view member, const std::string& value);
  // A namespace that may be left out ("" and the words in `none` mean none
  // was given); a label otherwise.
  void optional_namespace(std::string_view member, const std::string& value,
                          std::initializer_list<std::string_view> none = {"all"});
  // An object's name: required, and as the kind's rule says.
  void name(std::string_view member, const std::string& value, NameRule rule = NameRule::dns1123_subdomain);
  // The same, when "" means none.
  void optional_name(std::string_view member, const std::string& value, NameRule rule = NameRule::dns1123_subdomain);
  // A member that must be there (an optional, a flag, a list).
  void present(std::string_view member, bool is_present, std::string_view why = {});
  // A member that must not be empty.
  void required(std::string_view member, const std::string& value);
  // Text of at most `limit` bytes.
  void bounded(std::string_view member, const std::string& value, std::size_t limit = kTextLimit);
  // A problem of the method's own (a range, a combination).
  void fail(std::string text);

  const std::optional<std::string>& problem() const { return problem_; }

  // `value` without the spaces around it, for a member the service trims.
  static std::string trimmed(const std::string& value);

 private:
  bool failed() const { return problem_.has_value(); }
  void not_a(std::string_view member, const std::string& value, std::string_view words);
  std::optional<std::string> problem_;
};

// The problem of a record's checks, when it has any.
template <class P>
std::optional<std::string> check(const P& p) {
  if constexpr (requires(Checks & c) { P::checks(c, p); }) {
    Checks c;
    P::checks(c, p);
    return c.problem();
  } else {
    return std::nullopt;
  }
}

}  // namespace lumavane::params
