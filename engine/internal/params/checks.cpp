#include "params/checks.hpp"

#include "errors/excerpt.hpp"
#include "errors/quoted.hpp"

namespace lumavane::params {

namespace {

constexpr std::size_t kPathSegmentLimit = 4096;

bool within(NameRule rule, const std::string& value) {
  return rule != NameRule::path_segment || value.size() <= kPathSegmentLimit;
}

}  // namespace

std::string Checks::trimmed(const std::string& value) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = value.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(kSpace) - first + 1);
}

void Checks::not_a(std::string_view member, const std::string& value, std::string_view words) {
  problem_ = std::string(member) + " " + quoted(excerpt(value)) + " is not " + std::string(words);
}

void Checks::list_namespace(std::string_view member, const std::string& value) {
  if (failed() || value.empty() || value == "all") return;
  if (!is_dns1123_label(value)) {
    not_a(member, value, std::string(rule_words(NameRule::dns1123_label)) + " or \"all\"");
  }
}

void Checks::object_namespace(std::string_view member, const std::string& value) {
  if (failed()) return;
  if (value.empty()) {
    required(member, value);
    return;
  }
  if (!is_dns1123_label(value)) not_a(member, value, rule_words(NameRule::dns1123_label));
}

void Checks::optional_namespace(std::string_view member, const std::string& value,
                                std::initializer_list<std::string_view> none) {
  if (failed() || value.empty()) return;
  for (auto word : none) {
    if (value == word) return;
  }
  if (!is_dns1123_label(value)) not_a(member, value, rule_words(NameRule::dns1123_label));
}

void Checks::name(std::string_view member, const std::string& value, NameRule rule) {
  if (failed()) return;
  if (value.empty()) {
    required(member, value);
    return;
  }
  optional_name(member, value, rule);
}

void Checks::optional_name(std::string_view member, const std::string& value, NameRule rule) {
  if (failed() || value.empty()) return;
  if (!follows(rule, value) || !within(rule, value)) not_a(member, value, rule_words(rule));
}

void Checks::present(std::string_view member, bool is_present, std::string_view why) {
  if (failed() || is_present) return;
  problem_ = std::string(member) + " is required" + (why.empty() ? "" : ": " + std::string(why));
}

void Checks::required(std::string_view member, const std::string& value) {
  if (failed()) return;
  if (value.empty()) {
    present(member, false);
    return;
  }
  bounded(member, value);
}

void Checks::bounded(std::string_view member, const std::string& value, std::size_t limit) {
  if (failed() || value.size() <= limit) return;
  problem_ = std::string(member) + " is " + std::to_string(value.size()) + " bytes long, more than " +
             std::to_string(limit) + ": " + quoted(excerpt(value, 64));
}

void Checks::fail(std::string text) {
  if (!failed()) problem_ = std::move(text);
}

}  // namespace lumavane::params
