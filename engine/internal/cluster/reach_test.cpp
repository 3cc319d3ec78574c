// What each exchange and each operation's outcome says of a context's
// server: an answer below 500, whatever it refuses, says it is there; a
// wait that got nothing, a failed connection and a 5xx put it in doubt.

#include "cluster/reach.hpp"

#include <gtest/gtest.h>

#include "calls/call_context.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::cluster {
namespace {

using kube::Outcome;
using kube::TransportErrc;
using Clock = std::chrono::system_clock;

// "heard", "doubt" or "" (nothing told), as the evidence listener hears it.
struct Told {
  // Holds the last call only, since the listener overwrites it; it stays empty when no evidence
  // was given.
  std::string what;
  bool doubted_from_sent = false;
};

// Runs `feed` against a fresh tracker, so no case inherits evidence from the one before. `feed`
// must use the context "dev", which the listener checks.
template <class Feed>
Told told_by(Feed feed, Clock::time_point sent) {
  watcher::Reachability reach;
  Told told;
  reach.set_evidence_listener([&told](const std::string& context, bool doubt) {
    EXPECT_EQ(context, "dev");
    told.what = doubt ? "doubt" : "heard";
  });
  feed(reach);
  // A doubt's time is where an offline verdict starts.
  reach.unreachable("dev", sent + std::chrono::hours(1), "probe failed");
  // The verdict above is dated an hour after `sent`, so `since` can equal `sent` only if an
  // earlier doubt supplied that time. The dereference relies on unreachable() having created a
  // state for "dev".
  told.doubted_from_sent = reach.state("dev")->since == sent;
  return told;
}

TEST(Reach, EachExchangeIsEvidence) {
  // Seven seconds in the past, so a doubt wrongly dated from the present would not match `sent`.
  const auto sent = Clock::now() - std::chrono::seconds(7);
  const struct {
    const char* name;
    Outcome outcome;
    const char* told;
  } cases[] = {
      {"an answer", {Outcome::Kind::answered, 200, sent}, "heard"},
      {"a refusal is an answer", {Outcome::Kind::answered, 403, sent}, "heard"},
      {"a bad request is an answer", {Outcome::Kind::answered, 400, sent}, "heard"},
      {"a body too large is an answer", {Outcome::Kind::answered, 413, sent}, "heard"},
      {"a URI too long is an answer", {Outcome::Kind::answered, 414, sent}, "heard"},
      {"headers too large is an answer", {Outcome::Kind::answered, 431, sent}, "heard"},
      {"a 5xx", {Outcome::Kind::answered, 503, sent}, "doubt"},
      {"no answer", {Outcome::Kind::unanswered, 0, sent}, "doubt"},
      {"a failed connection", {Outcome::Kind::failed, 0, sent}, "doubt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto told = told_by([&](watcher::Reachability& r) { note_exchange(r, "dev", c.outcome); }, sent);
    EXPECT_EQ(told.what, c.told);
    // Checks both ways: a doubt must date from the moment in the outcome, and a heard exchange
    // must leave no such start behind.
    EXPECT_EQ(told.doubted_from_sent, told.what == "doubt");
  }
}

// The wrapped "refused connection" case shows that the cause is found beneath added context. The
// last two cases expect an empty string: neither a cancellation nor a missing client is evidence
// for or against the server.
TEST(Reach, AnOperationsOutcomeIsEvidence) {
  const struct {
    const char* name;
    Error error;
    const char* told;
  } cases[] = {
      {"refused connection", Error::wrap(Error::from_code(TransportErrc::connect_failed, "connection refused"), "GET"),
       "doubt"},
      {"TLS failure", Error::from_code(TransportErrc::tls_failed, "certificate verify failed"), "doubt"},
      {"broken connection", Error::from_code(TransportErrc::connection_lost, "server closed the connection"), "doubt"},
      {"no answer", Error::from_code(TransportErrc::no_answer, "no answer within 10 s"), "doubt"},
      {"a deadline passed", Error::from_code(CallErrc::deadline_exceeded, "list"), "doubt"},
      {"5xx answer", kube::api_error(503, ""), "doubt"},
      {"a refusal is an answer", kube::api_error(403, ""), "heard"},
      {"headers too large is an answer", kube::api_error(431, ""), "heard"},
      {"a cancellation", Error::from_code(CallErrc::cancelled, "switch"), ""},
      {"no client for the context", Error("context \"x\" not found"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The time passed here does not affect the result, because note_outcome() reads the clock
    // itself and only `what` is compared.
    const auto told = told_by([&](watcher::Reachability& r) { note_outcome(r, "dev", &c.error); },
                              Clock::now() - std::chrono::hours(2));
    EXPECT_EQ(told.what, c.told);
  }
  // Success is a null pointer, which the table cannot express as it holds errors by value.
  EXPECT_EQ(told_by([](watcher::Reachability& r) { note_outcome(r, "dev", nullptr); }, Clock::now()).what, "heard");
}

}  // namespace
}  // namespace lumavane::cluster
