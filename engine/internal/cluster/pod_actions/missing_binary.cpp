#include "cluster/pod_actions/missing_binary.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "kube/rest/api_status.hpp"

namespace lumavane::pod_actions {

bool is_missing_binary(const Error& exec_failure) {
  const auto* status = kube::api_status_of(exec_failure);
  if (!status || status->reason == "NonZeroExitCode") return false;
  std::string text = status->message;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&](const char* s) { return text.find(s) != std::string::npos; };
  return has("no such file or directory") || has("executable file not found") || (has("exec failed") && has("stat "));
}

}  // namespace lumavane::pod_actions
