// Which failures say that a context's server could not be reached.

#include "cluster/reach.hpp"

#include <gtest/gtest.h>

#include "calls/call_context.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::cluster {
namespace {

using kube::TransportErrc;

TEST(Reach, OnlyFailuresToReachTheServerCountAgainstIt) {
  const struct {
    const char* name;
    Error error;
    bool deadline_counts;
    const char* status;  // what note_outcome leaves: "connected", "offline" or "" (nothing known)
  } cases[] = {
      {"refused connection", Error::wrap(Error::from_code(TransportErrc::connect_failed, "connection refused"), "GET"),
       false, "offline"},
      {"TLS failure", Error::from_code(TransportErrc::tls_failed, "certificate verify failed"), false, "offline"},
      {"broken connection", Error::from_code(TransportErrc::connection_lost, "server closed the connection"), false,
       "offline"},
      {"5xx answer", kube::api_error(503, ""), false, "offline"},
      {"a refusal is an answer", kube::api_error(403, ""), false, "connected"},
      {"not found is an answer", kube::api_error(404, ""), false, "connected"},
      {"the caller's deadline on a long list", Error::from_code(CallErrc::deadline_exceeded, "list"), false, ""},
      {"a probe's deadline", Error::from_code(CallErrc::deadline_exceeded, "readyz"), true, "offline"},
      {"a cancellation", Error::from_code(CallErrc::cancelled, "switch"), true, ""},
      {"no client for the context", Error("context \"x\" not found"), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watcher::Reachability reach;
    note_outcome(reach, "dev", &c.error, c.deadline_counts);
    const auto state = reach.state("dev");
    EXPECT_EQ(state ? state->status : std::string(), c.status);
    EXPECT_EQ(reach_failure(c.error, c.deadline_counts).has_value(), std::string(c.status) == "offline");
    if (state && state->status == "offline") {
      EXPECT_EQ(state->reason, c.error.text());
    }
  }
  watcher::Reachability reach;
  note_outcome(reach, "dev", nullptr);
  EXPECT_EQ(reach.state("dev")->status, "connected");
}

}  // namespace
}  // namespace lumavane::cluster
