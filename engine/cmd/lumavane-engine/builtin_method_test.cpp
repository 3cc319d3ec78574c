// Which code a built-in method's failure goes out with: the API server's
// refusal keeps its class, everything else takes the method's own code.

#include "builtin_method.hpp"

#include <gtest/gtest.h>

#include "domain/shared/errors.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::engine {
namespace {

// An API server failure as a method's work might pass it up: a Status body wrapped in one more
// layer of text, so failure_code has to search the chain instead of looking at the outermost
// error.
Error status(unsigned code, const std::string& reason) {
  // The reason is pasted in unescaped, so it must hold no quotes or backslashes. The code appears
  // both here and as the argument of api_error.
  const std::string body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":")" + reason +
                           R"(","code":)" + std::to_string(code) + "}";
  return Error::wrap(kube::api_error(code, body), "failed to list jobs");
}

// Each row gives an error and the method's own code. Where `want` differs from `method_code` the
// refusal has won, and where they are equal the method's code has passed through. Both codes take
// part on each side, so a constant answer could not satisfy the table.
TEST(FailureCode, TheServersRefusalKeepsItsClass) {
  const ipc::RPCErrorCode connection = std::string(ipc::codes::connection_failed);
  const ipc::RPCErrorCode internal = ipc::codes::internal_error;
  const struct {
    const char* name;
    Error error;
    ipc::RPCErrorCode method_code;
    ipc::RPCErrorCode want;
  } cases[] = {
      {"forbidden", status(403, "Forbidden"), connection, std::string("K8S_FORBIDDEN")},
      {"forbidden where the method says internal", status(403, "Forbidden"), internal, std::string("K8S_FORBIDDEN")},
      {"unauthorized", status(401, "Unauthorized"), connection, std::string("K8S_UNAUTHORIZED")},
      {"not found", status(404, "NotFound"), internal, std::string("K8S_NOT_FOUND")},
      {"stale write", status(409, "Conflict"), connection, std::string("K8S_CONFLICT")},
      {"already there", status(409, "AlreadyExists"), internal, std::string("K8S_CONFLICT")},
      {"a bare 403 without a Status body", kube::api_error(403, "no"), connection, std::string("K8S_FORBIDDEN")},
      {"the engine's own stale-version check",
       Error::wrap(shared::NewError(shared::kind::conflict, "ConfigMap app was modified"), "apply"), connection,
       std::string("K8S_CONFLICT")},
      // Not refusals: the method's code stands.
      {"invalid", status(422, "Invalid"), connection, connection},
      {"server error", status(500, "InternalError"), connection, connection},
      {"unavailable", kube::api_error(503, ""), internal, internal},
      {"unreachable", Error("dial tcp 127.0.0.1:1: connection refused"), connection, connection},
      {"a domain failure of another kind", shared::Validation("keys cannot be empty"), connection, connection},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(failure_code(c.method_code, c.error), c.want) << c.name;
}

}  // namespace
}  // namespace lumavane::engine
