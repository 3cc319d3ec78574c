#include "ipc/rpc_error.hpp"

namespace lumavane::ipc {

namespace bj = boost::json;

bool operator==(const RPCError& a, const RPCError& b) {
  return a.code == b.code && a.message == b.message && a.retryable == b.retryable && a.details == b.details;
}

void tag_invoke(bj::value_from_tag, bj::value& out, const RPCErrorCode& code) {
  if (const auto* n = std::get_if<std::int64_t>(&code)) {
    out = *n;
  } else {
    out = std::get<std::string>(code);
  }
}

void tag_invoke(bj::value_from_tag, bj::value& out, const RPCError& e) {
  bj::object o;
  o["code"] = bj::value_from(e.code);
  o["message"] = e.message;
  if (e.retryable) o["retryable"] = true;
  if (!e.details.empty()) o["details"] = e.details;
  out = std::move(o);
}

}  // namespace lumavane::ipc
