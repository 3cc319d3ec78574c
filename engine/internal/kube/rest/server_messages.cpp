/*
 * Classifies errors by searching their lowercased text for fixed phrases. Two of the rules first
 * need an API status on the error and answer false without one; says_previous_log_missing reads
 * the plain error text, so it also matches errors that carry no status.
 */
#include "kube/rest/server_messages.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "kube/rest/api_status.hpp"

namespace lumavane::kube {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Must stay in lower case, because it is compared with text that has been through lower().
constexpr std::string_view kPreviousContainer = "previous terminated container";

}  // namespace

bool says_no_previous_container(const Error& e) {
  const auto* status = api_status_of(e);
  return status && status->code == 400 && has(lower(status->message), kPreviousContainer);
}

bool says_previous_log_missing(const Error& e) {
  const auto text = lower(e.text());
  return has(text, kPreviousContainer) || has(text, "not found");
}

bool says_binary_missing(const Error& e) {
  const auto* status = api_status_of(e);
  if (!status || status->reason == "NonZeroExitCode") return false;
  const auto text = lower(status->message);
  // The space after "stat" keeps a word such as "status" from counting as a failed stat.
  return has(text, "no such file or directory") || has(text, "executable file not found") ||
         (has(text, "exec failed") && has(text, "stat "));
}

}  // namespace lumavane::kube
