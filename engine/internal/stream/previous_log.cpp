/*
 * Recognises one particular API refusal by its status code and a phrase in its message, compared
 * in lower case.
 */
#include "stream/previous_log.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "kube/rest/api_status.hpp"

namespace lumavane::stream {

bool is_no_previous_container(const Error& open_failure) {
  const auto* status = kube::api_status_of(open_failure);
  if (!status || status->code != 400) return false;
  std::string text = status->message;
  // std::tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("previous terminated container") != std::string::npos;
}

}  // namespace lumavane::stream
