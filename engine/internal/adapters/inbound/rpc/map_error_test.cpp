#include "adapters/inbound/rpc/map_error.hpp"

#include <gtest/gtest.h>

#include "calls/call_context.hpp"
#include "domain/shared/errors.hpp"
#include "kube/rest/api_status.hpp"

namespace lumavane::rpc {
namespace {

using ipc::RPCError;
using ipc::RPCErrorCode;
namespace kind = shared::kind;

TEST(MapError, PicksCodeAndMessageFromTheChain) {
  const RPCErrorCode fallback = std::string("K8S_ERROR");
  struct Case {
    const char* name;
    Error err;
    RPCError want;
  };
  const Case cases[] = {
      {"invalid",
       shared::Validation("contextName parameter is required"),
       {std::int64_t(-32602), "contextName parameter is required"}},
      {"invalid wrapped by a caller",
       Error::wrap(shared::Validation("contextName parameter is required"), "switch"),
       {std::int64_t(-32602), "switch: contextName parameter is required"}},
      {"timeout kind", shared::NewError(kind::timeout, "slow"), {std::string("TIMEOUT"), "slow"}},
      {"conflict", shared::NewError(kind::conflict, "changed"), {std::string("K8S_CONFLICT"), "changed"}},
      {"internal", shared::NewError(kind::internal, "bug"), {std::int64_t(-32603), "bug"}},
      {"forbidden", shared::NewError(kind::forbidden, "no"), {std::string("K8S_FORBIDDEN"), "no"}},
      {"not found",
       shared::NewError(kind::not_found, "", Error("pods \"x\" not found")),
       {std::string("K8S_NOT_FOUND"), "pods \"x\" not found"}},
      {"unavailable", shared::NewError(kind::unavailable, "down"), {std::string("K8S_CONNECTION_FAILED"), "down"}},
      {"unauthorized", shared::NewError(kind::unauthorized, "who"), {std::string("K8S_UNAUTHORIZED"), "who"}},
      {"kind outside the table keeps its text", shared::NewError("odd", "strange"), {fallback, "strange"}},
      {"kinds compare with letter case", shared::NewError("Invalid", "x"), {fallback, "x"}},
      {"deadline beneath a domain error",
       shared::NewError(kind::unavailable, "list pods", deadline_exceeded_error()),
       {std::string("TIMEOUT"), "fallback text"}},
      {"cancelled call context", Error::wrap(cancelled_error(), "get"), {std::string("TIMEOUT"), "fallback text"}},
      {"plain error", Error("socket closed"), {fallback, "fallback text"}},
      // An adapter that passed the server's answer on untranslated.
      {"server's refusal without a domain kind",
       Error::wrap(kube::api_error(403, R"({"kind":"Status","reason":"Forbidden","code":403})"), "list namespaces"),
       {std::string("K8S_FORBIDDEN"), "fallback text"}},
      {"server's stale-write refusal",
       kube::api_error(409, R"({"kind":"Status","reason":"Conflict","code":409})"),
       {std::string("K8S_CONFLICT"), "fallback text"}},
      {"server's answer that is no refusal", kube::api_error(500, ""), {fallback, "fallback text"}},
      {"a domain kind wins over the server's answer beneath it",
       shared::NewError(kind::unavailable, "x", kube::api_error(404, "")),
       {std::string("K8S_CONNECTION_FAILED"), "x: the server could not find the requested resource"}},
      {"first domain error from the top",
       shared::NewError(kind::forbidden, "outer", shared::NewError(kind::not_found, "inner")),
       {std::string("K8S_FORBIDDEN"), "outer: inner"}},
  };
  for (const auto& c : cases) {
    auto got = MapError(c.err, fallback, "fallback text");
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name << ": " << got->message;
  }
}

TEST(MapError, NoErrorGivesNone) { EXPECT_FALSE(MapError(std::nullopt, std::int64_t(-32603), "x")); }

TEST(MapError, IntegerFallbackCode) {
  auto got = MapError(Error("x"), std::int64_t(-32603), "Failed to get resource");
  EXPECT_EQ(*got, RPCError(std::int64_t(-32603), "Failed to get resource"));
}

}  // namespace
}  // namespace lumavane::rpc
