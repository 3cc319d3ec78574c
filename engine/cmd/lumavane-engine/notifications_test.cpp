// The watchers' callbacks: one JSON-RPC notification line on standard output
// and one event on every open notification stream, with the same JSON.
#include "notifications.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "cluster/manager.hpp"
#include "ipc/testing/pipe_server.hpp"
#include "stream/stream_server.hpp"
#include "stream/testing/http_test_client.hpp"

namespace lumavane::engine {
namespace {

namespace bj = boost::json;
using ipc::testing::LogCapture;
using ipc::testing::PipeServer;

// Connects one subscriber to a live stream server beside a piped JSON-RPC server, so a test can
// run a callback once and check both copies of its notification.
class NotificationCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ps_.start();
    // Port 0 lets the system choose a free port, so the client can only be built after Start, from
    // GetPort.
    ASSERT_TRUE(streams_->Start("127.0.0.1:0").ok());
    events_.emplace(streams_->GetPort());
    events_->send_get("/api/stream/events", "Authorization: Bearer " + streams_->Token() + "\r\n");
    ASSERT_TRUE(events_->read_header());
    // The greeting shows that the stream is open; a test that broadcast sooner could miss its own
    // event.
    ASSERT_TRUE(events_->read_until("event: connected\n"));
  }
  void TearDown() override {
    events_.reset();  // an open stream would hold Stop for its 2 s
    streams_->Stop();
  }

  // The notification line's method and params.
  std::pair<std::string, bj::value> next_notification() {
    auto line = ps_.next_line();
    // With no line to read, this placeholder makes the caller's check of the method fail instead
    // of dereferencing an empty result.
    if (!line) return {"<no line>", nullptr};
    auto v = bj::parse(*line).as_object();
    EXPECT_EQ(v.at("jsonrpc"), "2.0");
    // In JSON-RPC an id would make this a request that expects an answer.
    EXPECT_FALSE(v.contains("id")) << *line;
    return {std::string(v.at("method").as_string()), v.at("params")};
  }
  // The event stream got `event` with exactly `params` as its data.
  void expect_event(const std::string& event, const bj::value& params) {
    // For the overview test this is "event: clusters:overviewChanged", then "data:
    // {"context":"ctx-a"}". The closing newline rules out extra data after the params.
    const std::string framed = "event: " + event + "\ndata: " + bj::serialize(params) + "\n";
    EXPECT_TRUE(events_->read_until(framed)) << events_->body();
  }

  LogCapture log_;
  PipeServer ps_;
  // Built from the executor of ps_, so it must be declared after ps_; destruction in reverse order
  // then removes it first.
  std::unique_ptr<stream::StreamServer> streams_ = stream::NewStreamServer(ps_.executor());
  std::optional<stream::testing::HttpTestClient> events_;
  NotificationSinks sinks() { return {ps_.server(), *streams_}; }
};

TEST_F(NotificationCallbacks, OverviewChangedCarriesOnlyTheContext) {
  overview_changed_notifier(sinks())("ctx-a");
  auto [method, params] = next_notification();
  EXPECT_EQ(method, "clusters.overviewChanged");
  EXPECT_EQ(bj::serialize(params), R"({"context":"ctx-a"})");
  expect_event("clusters:overviewChanged", params);
}

TEST_F(NotificationCallbacks, PodChangeAndWarningGoOutUnchanged) {
  cluster::PodChangeEvent change;
  change.type = "DELETED";
  change.context = "ctx-a";
  change.pod.name = "web-1";
  change.pod.ns = "shop";
  pods_changed_notifier(sinks())(change);
  auto [pod_method, pod_params] = next_notification();
  EXPECT_EQ(pod_method, "pods.changed");
  // Compares values, where the order of object keys does not matter; the stream check below
  // compares serialised text, where it does.
  EXPECT_EQ(pod_params, bj::value_from(change));
  expect_event("pods:changed", pod_params);

  cluster::summary::PodEventItem warning;
  warning.context = "ctx-a";
  warning.type = "Warning";
  warning.reason = "BackOff";
  warning_event_notifier(sinks())(warning);
  auto [warning_method, warning_params] = next_notification();
  EXPECT_EQ(warning_method, "events.warning");
  EXPECT_EQ(warning_params, bj::value_from(warning));
  expect_event("events:warning", warning_params);
}

TEST_F(NotificationCallbacks, ContextsChangedSendsTheContextsOfThatMoment) {
  auto manager = cluster::NewManager("/nonexistent/lumavane/config", ps_.executor());
  ASSERT_TRUE(manager);
  // The first star unwraps the result and the second the pointer it holds, giving the reference
  // that the notifier keeps.
  contexts_changed_notifier(sinks(), **manager)();
  auto [method, params] = next_notification();
  EXPECT_EQ(method, "clusters.contextsChanged");
  EXPECT_EQ(params, bj::value_from((*manager)->ListContexts()));
  expect_event("clusters:contextsChanged", params);
  EXPECT_NE(log_.text().find("Emitting clusters.contextsChanged notification"), std::string::npos) << log_.text();
}

}  // namespace
}  // namespace lumavane::engine
