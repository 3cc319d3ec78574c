#include "cluster/unread.hpp"

#include <variant>

#include "adapters/inbound/rpc/map_error.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::cluster {

bool server_answered(const Error& e) { return kube::api_status_of(e) != nullptr; }

summary::UnreadPart unread_part(std::string name, const Error& e) {
  summary::UnreadPart part;
  part.name = std::move(name);
  // One rule for the code of a failure, the error replies' own.
  const auto mapped = rpc::MapError(e, std::string(ipc::codes::connection_failed), "");
  if (const auto* code = std::get_if<std::string>(&mapped->code)) {
    part.code = *code;
  } else {
    part.code = std::string(ipc::codes::connection_failed);
  }
  const auto* status = kube::api_status_of(e);
  part.message = status && !status->message.empty() ? status->message : e.text();
  return part;
}

summary::UnreadPart over_limit_part(std::string name) {
  summary::UnreadPart part;
  part.message = name + " not read within the limit";
  part.name = std::move(name);
  part.code = "TIMEOUT";
  return part;
}

}  // namespace lumavane::cluster
